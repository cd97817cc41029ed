import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { create, fromJson, toBinary, toJson, toJsonString, type DescMessage, type MessageInitShape } from "@bufbuild/protobuf";
import { FileDescriptorSetSchema, file_google_protobuf_field_mask, file_google_protobuf_struct } from "@bufbuild/protobuf/wkt";
import { describe, expect, it } from "vitest";

import { AgentDefinitionSchema, PermissionMode } from "../../web/api/gen/mirtolex/agents/v1/agents_pb";
import { CreateAttachmentUploadResponseSchema } from "../../web/api/gen/mirtolex/attachment/v1/attachment_pb";
import { ClientErrorSchema, Severity } from "../../web/api/gen/mirtolex/diagnostics/v1/diagnostics_pb";
import {
  GetPlanLimitsResponseSchema,
  ProjectSchema,
  ResolveSessionResponseSchema,
} from "../../web/api/gen/mirtolex/identity/v1/identity_pb";
import { DelegationRole } from "../../web/api/gen/mirtolex/run/v1/delegation_pb";
import {
  CreateRunRequestSchema,
  RunSchema,
  RunStatus,
  UpdateRunFolderRequestSchema,
  WatchSessionInboxResponseSchema,
} from "../../web/api/gen/mirtolex/run/v1/run_pb";
import { ContentBlockSchema, RoutingDecisionSchema, ToolKind } from "../../web/api/gen/mirtolex/thread/v1/thread_pb";
import { dashboardApiFiles } from "./schema";

const text = (value: string) => new TextEncoder().encode(value);

describe("JSON form of the generated messages", () => {
  it.each([
    ["an UpdateRunFolderRequest with position 0 sends the key", UpdateRunFolderRequestSchema, { folderId: "f1", position: 0 }, { folderId: "f1", position: 0 }],
    ["an UpdateRunFolderRequest without position sends nothing for it", UpdateRunFolderRequestSchema, { folderId: "f1" }, { folderId: "f1" }],
    ["a CreateRunRequest with an empty objective sends no objective", CreateRunRequestSchema, { projectId: "p1", objective: "" }, { projectId: "p1" }],
    ["a heartbeat is an empty object without a snapshot", WatchSessionInboxResponseSchema, { event: { case: "heartbeat", value: {} } }, { heartbeat: {} }],
    ["a uint64 version is a decimal string", RunSchema, { version: 18446744073709551615n }, { version: "18446744073709551615" }],
    ["bytes ending in _json are base64 of JSON text", CreateRunRequestSchema, { workflowJson: text('{"a":1}') }, { workflowJson: "eyJhIjoxfQ==" }],
    [
      "required headers are an object of strings",
      CreateAttachmentUploadResponseSchema,
      { requiredHeaders: { "content-type": "image/png", "x-amz-acl": "private" } },
      { requiredHeaders: { "content-type": "image/png", "x-amz-acl": "private" } },
    ],
  ] as [string, DescMessage, MessageInitShape<DescMessage>, unknown][])("%s", (_, schema, init, json) => {
    expect(toJson(schema, create(schema, init))).toEqual(json);
  });

  it.each([
    ["a Run without status reads as unspecified", RunSchema, { id: "r1" }, (run: any) => expect(run.status).toBe(RunStatus.UNSPECIFIED)],
    ["a Run keeps the largest version exactly", RunSchema, { version: "18446744073709551615" }, (run: any) => expect(run.version).toBe(18446744073709551615n)],
    ["an enum number is accepted", RunSchema, { status: 3 }, (run: any) => expect(run.status).toBe(RunStatus.RUNNING)],
    ["a ResolveSessionResponse without organization has none", ResolveSessionResponseSchema, { user: { email: "a@b.test" } }, (r: any) => expect(r.organization).toBeUndefined()],
    ["a Project without icon has the empty icon", ProjectSchema, { id: "p1" }, (project: any) => expect(project.icon).toBe("")],
    ["a deprecated field is read without error", GetPlanLimitsResponseSchema, { activeSandboxCount: 4, activeProjectCount: 2 }, (r: any) => expect(r.activeProjectCount).toBe(2)],
  ] as [string, DescMessage, object, (message: unknown) => void][])("%s", (_, schema, json, check) => {
    check(fromJson(schema, json as never));
  });

  it("keeps a nested settings object of an AgentDefinition unchanged", () => {
    const settings = { mcp: { servers: [{ name: "fs", enabled: true }], limit: 2.5 }, note: null, tags: [] };
    const definition = fromJson(AgentDefinitionSchema, { id: "a1", settings });
    expect(toJson(AgentDefinitionSchema, definition)).toEqual({ id: "a1", settings });
  });

  it("refuses a ContentBlock with two members of its block", () => {
    expect(() => fromJson(ContentBlockSchema, { text: { text: "hi" }, thought: { text: "hm" } })).toThrow();
    expect(toJson(ContentBlockSchema, fromJson(ContentBlockSchema, { text: { text: "hi" }, messageId: "m1", metadataJson: "e30=" }))).toEqual({
      text: { text: "hi" },
      messageId: "m1",
      metadataJson: "e30=",
    });
  });
});

const run = promisify(execFile);
// Debian's interpreter carries python3-protobuf; a python3 earlier on PATH may not.
const python = existsSync("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
const decoder = fileURLToPath(new URL("./support/decode_with_python.py", import.meta.url));

describe("JSON form read by python3-protobuf from the same descriptors", () => {
  const cases: { name: string; schema: DescMessage; init: MessageInitShape<DescMessage> }[] = [
    {
      name: "a run with presence, 64-bit and cross-file enum fields",
      schema: RunSchema,
      init: {
        id: "run_1",
        status: RunStatus.RUNNING,
        version: 18446744073709551615n,
        bootDetail: "",
        repositories: [{ githubInstallationId: 12n, isPrimary: true, repositoryFullName: "acme/app" }],
        openExposureCount: 3,
        delegationRole: DelegationRole.REVIEW,
      },
    },
    {
      name: "a create-run request with bytes, a oneof and an optional zero",
      schema: CreateRunRequestSchema,
      init: {
        projectId: "prj_1",
        workflowJson: text('{"stages":["plan","build"]}'),
        createFrom: { source: { case: "pullRequestNumber", value: 42n } },
        tokenBudget: 0n,
        permissionMode: PermissionMode.ACCEPT_EDITS,
        initialInput: { text: "fix it", attachmentIds: ["att_1", "att_2"] },
      },
    },
    { name: "a folder update with position 0", schema: UpdateRunFolderRequestSchema, init: { folderId: "f1", position: 0 } },
    { name: "an inbox heartbeat", schema: WatchSessionInboxResponseSchema, init: { event: { case: "heartbeat", value: {} } } },
    {
      name: "an agent definition with nested settings",
      schema: AgentDefinitionSchema,
      init: fromJson(AgentDefinitionSchema, { id: "a1", settings: { mcp: { servers: [{ name: "fs", on: true }], limit: 2.5 }, note: null } }),
    },
    {
      name: "an upload answer with a header map",
      schema: CreateAttachmentUploadResponseSchema,
      init: { uploadUrl: "https://store.test/u", requiredHeaders: { "content-type": "image/png", "x-amz-acl": "private" }, attachment: { id: "att_1", width: 0, sizeBytes: 2048n } },
    },
    {
      name: "a content block holding a tool call beside its message id and metadata",
      schema: ContentBlockSchema,
      init: {
        block: { case: "toolCall", value: { toolCallId: "tc_1", kind: ToolKind.EXECUTE, rawInputJson: text('{"cmd":"ls"}') } },
        messageId: "m1",
        metadataJson: text("{}"),
      },
    },
    { name: "a routing decision with optional double and int64", schema: RoutingDecisionSchema, init: { model: "m", confidence: 0.875, thinkingBudget: 0n } },
    {
      name: "a client error with maps, frames and an optional false",
      schema: ClientErrorSchema,
      init: {
        eventId: "e1",
        severity: Severity.FATAL,
        frames: [{ function: "boot", file: "app.js", line: 12, column: 4, inApp: true }],
        context: { route: "/projects", online: false },
        tags: { release: "1.2.3", platform: "linux" },
        traceIds: ["t1"],
      },
    },
  ];

  it("decodes every message to the same JSON form, from its JSON text and from its binary form", async () => {
    const descriptorSet = create(FileDescriptorSetSchema, {
      file: [file_google_protobuf_struct, file_google_protobuf_field_mask, ...dashboardApiFiles].map((file) => file.proto),
    });
    const encoded = cases.map(({ schema, init }) => {
      const message = create(schema, init);
      return {
        type: schema.typeName,
        json: toJsonString(schema, message),
        binary: Buffer.from(toBinary(schema, message)).toString("base64"),
        expected: toJson(schema, message),
      };
    });
    const input = JSON.stringify({
      descriptorSet: Buffer.from(toBinary(FileDescriptorSetSchema, descriptorSet)).toString("base64"),
      cases: encoded.map(({ type, json, binary }) => ({ type, json, binary })),
    });
    const child = run(python, [decoder], { maxBuffer: 16 * 1024 * 1024 });
    child.child.stdin!.end(input);
    const decoded = JSON.parse((await child).stdout) as { fromJson: unknown; fromBinary: unknown }[];

    expect(decoded).toHaveLength(cases.length);
    cases.forEach(({ name }, index) => {
      expect(decoded[index]!.fromJson, name).toEqual(encoded[index]!.expected);
      expect(decoded[index]!.fromBinary, name).toEqual(encoded[index]!.expected);
    });
  });
});
