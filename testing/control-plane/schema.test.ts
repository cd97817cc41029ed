import { ScalarType, type DescField } from "@bufbuild/protobuf";
import { describe, expect, it } from "vitest";

import { calledMethods } from "./fixtures/called-methods";
import { dashboardApiFiles, dashboardApiServices } from "./schema";

function describeField(field: DescField): string {
  const type =
    field.fieldKind === "map"
      ? `map<${ScalarType[field.mapKey].toLowerCase()}, ${field.mapKind === "scalar" ? ScalarType[field.scalar].toLowerCase() : field.mapKind === "enum" ? field.enum.typeName : field.message.typeName}>`
      : field.fieldKind === "scalar" || (field.fieldKind === "list" && field.listKind === "scalar")
        ? ScalarType[field.scalar!].toLowerCase()
        : field.fieldKind === "enum" || (field.fieldKind === "list" && field.listKind === "enum")
          ? field.enum!.typeName
          : field.message!.typeName;
  const labels = [
    field.fieldKind === "list" ? "repeated" : "",
    field.fieldKind === "map" ? "map" : "",
    field.proto.proto3Optional ? "optional" : "",
    field.oneof && !field.proto.proto3Optional ? `oneof ${field.oneof.name}` : "",
    field.deprecated ? "deprecated" : "",
  ].filter(Boolean);
  return [field.number, field.name, type, ...labels].join(" ");
}

const methodsByPath = new Map(
  dashboardApiServices.flatMap((service) => service.methods.map((method) => [`/${service.typeName}/${method.name}`, method])),
);

describe("compiled cloud API descriptors", () => {
  it("hold eleven files in ten packages with fifteen services and 234 methods", () => {
    expect(dashboardApiFiles).toHaveLength(11);
    expect(new Set(dashboardApiFiles.map((file) => file.proto.package)).size).toBe(10);
    expect(dashboardApiServices).toHaveLength(15);
    expect(methodsByPath.size).toBe(234);
  });

  it("give each service its method count", () => {
    const counts = Object.fromEntries(dashboardApiServices.map((service) => [service.typeName, service.methods.length]));
    expect(counts).toEqual({
      "mirtolex.identity.v1.IdentityService": 49,
      "mirtolex.agents.v1.AgentDefinitionService": 6,
      "mirtolex.attachment.v1.AttachmentService": 5,
      "mirtolex.attachment.v1.AttachmentRuntimeService": 3,
      "mirtolex.byok.v1.ProviderConnectionService": 24,
      "mirtolex.byok.v1.ProviderAuthWorkerService": 5,
      "mirtolex.run.v1.RunService": 49,
      "mirtolex.run.v1.RunAttachValidationService": 1,
      "mirtolex.github.v1.GitHubIntegrationService": 57,
      "mirtolex.github.v1.GitHubPublicationRuntimeService": 12,
      "mirtolex.sandbox.v1.SandboxService": 12,
      "mirtolex.thread.v1.ThreadService": 5,
      "mirtolex.workspace.v1.WorkspaceSnapshotService": 2,
      "mirtolex.workspace.v1.WorkspaceSnapshotRuntimeService": 1,
      "mirtolex.diagnostics.v1.DiagnosticsService": 3,
    });
  });

  it("stream from the server in exactly three methods", () => {
    const streaming = [...methodsByPath].filter(([, method]) => method.methodKind !== "unary").map(([path, method]) => `${path} ${method.methodKind}`);
    expect(streaming.sort()).toEqual([
      "/mirtolex.run.v1.RunService/WatchRun server_streaming",
      "/mirtolex.run.v1.RunService/WatchSessionInbox server_streaming",
      "/mirtolex.thread.v1.ThreadService/WatchThread server_streaming",
    ]);
  });

  it("name every method's messages after the method", () => {
    const misnamed = [...methodsByPath.values()].filter(
      (method) => method.input.name !== `${method.name}Request` || method.output.name !== `${method.name}Response`,
    );
    expect(misnamed.map((method) => method.name)).toEqual([]);
  });

  it("declare every file's imports", () => {
    const imports = Object.fromEntries(dashboardApiFiles.map((file) => [file.name, file.dependencies.map((dep) => dep.name)]));
    expect(imports).toEqual({
      "mirtolex/identity/v1/identity": ["google/protobuf/field_mask"],
      "mirtolex/agents/v1/agents": ["google/protobuf/struct"],
      "mirtolex/attachment/v1/attachment": [],
      "mirtolex/byok/v1/byok": ["google/protobuf/struct"],
      "mirtolex/run/v1/delegation": [],
      "mirtolex/run/v1/run": ["mirtolex/agents/v1/agents", "mirtolex/run/v1/delegation"],
      "mirtolex/github/v1/github": [],
      "mirtolex/sandbox/v1/sandbox": ["mirtolex/run/v1/run"],
      "mirtolex/thread/v1/thread": ["google/protobuf/field_mask", "mirtolex/attachment/v1/attachment"],
      "mirtolex/workspace/v1/workspace": [],
      "mirtolex/diagnostics/v1/diagnostics": [],
    });
  });

  it("give every field the lowerCamelCase form of its name as its JSON name", () => {
    const lowerCamel = (name: string) => name.replace(/_([a-z0-9])/g, (_, next: string) => next.toUpperCase());
    const renamed = dashboardApiFiles
      .flatMap((file) => file.messages)
      .flatMap((message) => message.fields)
      .filter((field) => field.jsonName !== lowerCamel(field.name));
    expect(renamed.map((field) => `${field.parent.typeName}.${field.name}`)).toEqual([]);
  });

  describe.each(calledMethods)("$path", ({ path, kind, request, response }) => {
    it("is present with the request and response fields the console exchanges", () => {
      const method = methodsByPath.get(path);
      expect(method, path).toBeDefined();
      expect(method!.methodKind).toBe(kind);
      expect(method!.input.fields.map(describeField)).toEqual(request);
      expect(method!.output.fields.map(describeField)).toEqual(response);
    });
  });
});
