// @vitest-environment node
import { Code, ConnectError } from "@connectrpc/connect";
import { createHash } from "node:crypto";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { createTrustingFetch, startControlPlane, type ControlPlane } from "../../testing/control-plane";
import { startRecordingStore, type RecordingStore } from "../../testing/object-storage/recording-store";
import {
  DiagnosticsService,
  ProblemCategory,
  ReportAttachmentKind,
  type CreateProblemReportUploadsRequest,
} from "../api/gen/mirtolex/diagnostics/v1/diagnostics_pb.ts";
import { HELD_SECRET_LINES, loadHeldSession } from "../api/test-support/held-session.ts";
import { createConnectJsonTransport } from "../api/transport/connect-json-transport.ts";
import { knownSecrets } from "../frame/known-secrets.ts";
import { createDiagnosticsClient } from "./diagnostics-client.ts";
import { createFetchPutFile, type ReportRequest } from "./problem-report.ts";
import { mapStorage } from "./queue-fixtures.ts";

let plane: ControlPlane;
let store: RecordingStore;
beforeAll(async () => {
  [plane, store] = await Promise.all([startControlPlane(), startRecordingStore()]);
});
afterAll(async () => Promise.all([plane?.close(), store?.close()]));
beforeEach(() => {
  sentBodies.length = 0;
  plane.reset();
  store.reset();
});

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3, 4]);
const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 9, 8, 7]);
const KEY_BODY = "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7";
const LOG = [
  "INFO started",
  "-----BEGIN PRIVATE KEY-----",
  KEY_BODY,
  "c2VjcmV0LWJvZHktbGluZS10d28tb2YtdGhlLWtleQ==",
  "-----END PRIVATE KEY-----",
  "WARN token Bearer abcdefgh12345678 for jane@example.com",
  "",
].join("\n");

const sentBodies: string[] = [];

function makeClient(options: { transport?: boolean } = {}) {
  const trusting = createTrustingFetch(plane.caCertificate);
  const recording: typeof fetch = async (input, init) => {
    if (typeof init?.body === "string") sentBodies.push(init.body);
    else if (init?.body instanceof Uint8Array) sentBodies.push(new TextDecoder().decode(init.body));
    return trusting(input, init);
  };
  const transport = createConnectJsonTransport({ origin: plane.origin, fetch: recording });
  let id = 0;
  return createDiagnosticsClient({
    app: "desktop",
    release: "mirtolex-console@1.0.0",
    environment: "development",
    storage: mapStorage().storage,
    transport: () => (options.transport === false ? null : transport),
    putFile: createFetchPutFile(createTrustingFetch(store.caCertificate)),
    randomUUID: () => `0000000${++id}-aaaa-4bbb-8ccc-dddddddddddd`,
    device: () => ({ platform: "linux", osVersion: "Linux 6.1", browser: "WebKit 605" }),
  });
}

const request = (overrides: Partial<ReportRequest> = {}): ReportRequest => ({
  category: "bug",
  description: "  The session list froze.  ",
  includeDiagnostics: true,
  contactOk: true,
  images: [
    { name: "first shot.png", mimeType: "image/png", bytes: PNG },
    { name: "dir/second.jpg", mimeType: "image/jpeg", bytes: new Blob([JPEG]) },
  ],
  logFiles: [{ name: "mirtolex-console.log", mimeType: "text/plain", bytes: new TextEncoder().encode(LOG) }],
  ...overrides,
});

function scriptUploads(answer?: (request: CreateProblemReportUploadsRequest) => unknown) {
  plane.handle(DiagnosticsService, {
    createProblemReportUploads: (upload) =>
      (answer?.(upload) as never) ?? {
        uploads: upload.files.map((file, i) => ({
          attachmentId: `att-${i}`,
          uploadUrl: `${store.origin}/bucket/${upload.reportId}/${i}?X-Sig=abc`,
          requiredHeaders: { "content-type": file.mimeType, "x-amz-checksum-sha256": file.sha256 },
        })),
      },
    submitProblemReport: (submitted) => ({ reportId: `srv-${submitted.reportId}` }),
  });
}

const callsOf = (method: string) => plane.calls.filter((call) => call.method === method);

describe("reportProblem against the control-plane stand-in", () => {
  it("uploads each prepared file byte for byte and submits the report with its diagnostics", async () => {
    scriptUploads();
    const client = makeClient();
    client.addBreadcrumb({ category: "ui", message: "Pressed Send" });
    client.addLog("error", "request failed for ada@example.com");
    client.setContext({ projectId: "p-1", route: "/projects/p-1" });
    const progress: number[] = [];
    const result = await client.reportProblem(request({ context: { runId: "r-9" }, onProgress: (f) => progress.push(f) }));

    const [uploads] = callsOf("CreateProblemReportUploads");
    const asked = uploads!.request as CreateProblemReportUploadsRequest;
    expect(asked.files.map((file) => [file.kind, file.mimeType, file.name, file.sizeBytes])).toEqual([
      [ReportAttachmentKind.IMAGE, "image/png", "first shot.png", 8n],
      [ReportAttachmentKind.IMAGE, "image/jpeg", "dir_second.jpg", 6n],
      [ReportAttachmentKind.LOG, "text/plain", "mirtolex-console.log", expect.any(BigInt)],
    ]);
    expect(store.puts.map((put) => put.path)).toEqual([0, 1, 2].map((i) => `/bucket/${asked.reportId}/${i}?X-Sig=abc`));
    expect(store.puts[0]!.body).toEqual(Buffer.from(PNG));
    expect(store.puts[1]!.body).toEqual(Buffer.from(JPEG));
    expect(store.puts[0]!.headers["x-amz-checksum-sha256"]).toBe(createHash("sha256").update(PNG).digest("hex"));
    const log = store.puts[2]!.body.toString("utf8");
    expect(log).not.toContain(KEY_BODY.slice(0, 20));
    expect(log).not.toContain("c2VjcmV0");
    expect(log).not.toContain("abcdefgh12345678");
    expect(log).not.toContain("jane@example.com");
    expect(log).toContain("INFO started\n[redacted]\nWARN");
    expect(Number(asked.files[2]!.sizeBytes)).toBe(store.puts[2]!.body.length);
    // The proto3 JSON form: 64-bit sizes travel as strings, enums by name.
    const uploadBody = JSON.parse(sentBodies.find((body) => body.includes('"files"'))!);
    expect(uploadBody.files[0]).toEqual({
      kind: "REPORT_ATTACHMENT_KIND_IMAGE",
      mimeType: "image/png",
      sizeBytes: "8",
      sha256: createHash("sha256").update(PNG).digest("hex"),
      name: "first shot.png",
    });

    const [submit] = callsOf("SubmitProblemReport");
    expect(submit!.request).toMatchObject({
      reportId: asked.reportId,
      category: ProblemCategory.BUG,
      description: "The session list froze.",
      diagnosticsIncluded: true,
      contactOk: true,
      attachmentIds: ["att-0", "att-1", "att-2"],
      context: { projectId: "p-1", runId: "r-9", route: "/projects/p-1" },
      client: { platform: "linux", osVersion: "Linux 6.1", release: "mirtolex-console@1.0.0" },
      breadcrumbs: [{ category: "ui", message: "Pressed Send" }],
      logs: [{ level: "error", message: "request failed for [email]", source: "console" }],
    });
    expect(result).toEqual({ reportId: `srv-${asked.reportId}`, reference: "srv-0000", unattached: [] });
    expect(progress.at(-1)).toBe(1);
    expect(progress).toEqual([...progress].sort((a, b) => a - b));
  });

  it.each<[string, () => unknown, number | "none"]>([
    ["uploads answering Unavailable", () => { throw new ConnectError("down", Code.Unavailable); }, "none"],
    ["fewer uploads than files", () => ({ uploads: [{ attachmentId: "a", uploadUrl: `${store.origin}/x` }] }), "none"],
  ])("%s: the report is sent with every file unattached", async (_name, answer) => {
    scriptUploads(answer);
    const result = await makeClient().reportProblem(request());
    expect(result.unattached).toEqual(["first shot.png", "dir_second.jpg", "mirtolex-console.log"]);
    expect(store.puts).toEqual([]);
    expect(callsOf("SubmitProblemReport")[0]!.request).toMatchObject({ attachmentIds: [] });
  });

  it("names a file whose upload fails and attaches the rest", async () => {
    scriptUploads();
    plane.handle(DiagnosticsService, {
      createProblemReportUploads: (upload) => ({
        uploads: upload.files.map((_file, i) => ({ attachmentId: `att-${i}`, uploadUrl: `${store.origin}/u/${i}` })),
      }),
    });
    store.answer("/u/1", 403);
    const result = await makeClient().reportProblem(request());
    expect(result.unattached).toEqual(["dir_second.jpg"]);
    expect(callsOf("SubmitProblemReport")[0]!.request).toMatchObject({ attachmentIds: ["att-0", "att-2"] });
  });

  it("turns away files by type, position and size, and sends no diagnostics when they are left out", async () => {
    scriptUploads();
    const images = [
      { name: "", mimeType: "image/png", bytes: PNG },
      { name: "notes.gif", mimeType: "image/gif", bytes: PNG },
      { name: "empty.png", mimeType: "image/png", bytes: new Uint8Array() },
      { name: "huge.png", mimeType: "image/png", bytes: new Uint8Array(4_194_305) },
      { name: "c:\\Users\\jane\\shot.png", mimeType: "image/png", bytes: PNG },
      { name: "sixth.png", mimeType: "image/png", bytes: PNG },
    ];
    const client = makeClient();
    client.addBreadcrumb({ category: "ui", message: "Pressed Send" });
    const result = await client.reportProblem(request({ images, includeDiagnostics: false, contactOk: false }));
    expect(result.unattached).toEqual(["notes.gif", "empty.png", "huge.png", "sixth.png"]);
    const asked = callsOf("CreateProblemReportUploads")[0]!.request as CreateProblemReportUploadsRequest;
    expect(asked.files.map((file) => file.name)).toEqual(["attachment", "c:_Users_jane_shot.png"]);
    expect(callsOf("SubmitProblemReport")[0]!.request).toMatchObject({
      diagnosticsIncluded: false,
      contactOk: false,
      breadcrumbs: [],
      logs: [],
      recentErrorEventIds: [],
      traceIds: [],
    });
  });

  describe("with a signed-in session held", () => {
    afterEach(() => knownSecrets.clear());

    it("replaces its tokens by value in log lines, breadcrumbs and the log file, keeping the text around them", async () => {
      await loadHeldSession();
      scriptUploads();
      const client = makeClient();
      for (const [, line] of HELD_SECRET_LINES) {
        client.addLog("warning", line);
        client.addBreadcrumb({ category: "console", message: line });
      }
      const log = HELD_SECRET_LINES.map(([, line]) => line).join("\n");
      await client.reportProblem(
        request({ images: [], logFiles: [{ name: "mirtolex-console.log", mimeType: "text/plain", bytes: new TextEncoder().encode(log) }] }),
      );

      const expected = HELD_SECRET_LINES.map(([, , redacted]) => redacted);
      const submitted = callsOf("SubmitProblemReport")[0]!.request as { logs: { message: string }[]; breadcrumbs: { message: string }[] };
      expect(submitted.logs.map((entry) => entry.message)).toEqual(expected);
      expect(submitted.breadcrumbs.map((crumb) => crumb.message)).toEqual(expected);
      expect(store.puts[0]!.body.toString("utf8")).toBe(expected.join("\n"));
    });
  });

  it("skips the upload call when no file is attached", async () => {
    scriptUploads();
    const result = await makeClient().reportProblem(request({ images: [], includeDiagnostics: false }));
    expect(callsOf("CreateProblemReportUploads")).toEqual([]);
    expect(result.unattached).toEqual([]);
  });
});

describe("error delivery against the control-plane stand-in", () => {
  it("sends a captured error in the proto3 JSON form once the account is known, and not again", async () => {
    plane.handle(DiagnosticsService, { reportClientErrors: () => ({ accepted: 1 }) });
    const client = makeClient();
    client.captureError(new TypeError("The run for ada@example.com could not load"), { tags: { area: "runs" } });
    await client.flush(2_000);
    expect(callsOf("ReportClientErrors")).toEqual([]);
    client.setAccount("user-1");
    await client.flush(5_000);
    const [call] = callsOf("ReportClientErrors");
    expect(call!.request).toMatchObject({
      client: { release: "mirtolex-console@1.0.0", platform: "linux", installationId: expect.stringMatching(/^0000000\d-/) },
      errors: [{ type: "TypeError", message: "The run for [email] could not load", tags: { area: "runs" }, handled: true }],
    });
    const body = JSON.parse(sentBodies.find((text) => text.includes('"errors"'))!);
    expect(body.client.app).toBe("CLIENT_APP_DESKTOP");
    expect(body.errors[0].severity).toBe("SEVERITY_ERROR");
    await client.flush(2_000);
    expect(callsOf("ReportClientErrors")).toHaveLength(1);
    client.close();
  });
});

describe("reportProblem refusals", () => {
  it.each<[string, Partial<ReportRequest>, boolean, string]>([
    ["an empty description", { description: "   " }, true, "Describe the problem before sending it."],
    ["a long description", { description: "x".repeat(5001) }, true, "The description is over 5000 characters."],
    ["no transport", {}, false, "Sign in to report a problem."],
  ])("rejects %s", async (_name, overrides, transport, message) => {
    await expect(makeClient({ transport }).reportProblem(request(overrides))).rejects.toThrow(message);
    expect(plane.calls).toEqual([]);
  });

  it("rejects when the upload call fails with anything but Unavailable", async () => {
    scriptUploads(() => {
      throw new ConnectError("no", Code.PermissionDenied);
    });
    const failure = await makeClient().reportProblem(request()).catch((error: unknown) => error);
    expect(ConnectError.from(failure).code).toBe(Code.PermissionDenied);
    expect(callsOf("SubmitProblemReport")).toEqual([]);
  });

  it.each(["upload call", "upload", "submit"] as const)("an abort during the %s rejects the report", async (stage) => {
    const controller = new AbortController();
    const abortSoon = () => setTimeout(() => controller.abort(), 50);
    plane.handle(DiagnosticsService, {
      createProblemReportUploads: async (upload) => {
        if (stage === "upload call") {
          abortSoon();
          await new Promise((resolve) => setTimeout(resolve, 2_000));
        }
        return { uploads: upload.files.map((_f, i) => ({ attachmentId: `a${i}`, uploadUrl: `${store.origin}/hang/${i}` })) };
      },
      submitProblemReport: async () => {
        abortSoon();
        await new Promise((resolve) => setTimeout(resolve, 2_000));
        return {};
      },
    });
    if (stage === "upload") {
      store.answer("/hang/0", "hang");
      abortSoon();
    } else store.answer("/hang/0", 200);
    const failure = await makeClient()
      .reportProblem(request({ signal: controller.signal }))
      .catch((error: unknown) => error);
    expect((failure as Error).name).toBe("AbortError");
    if (stage !== "submit") expect(callsOf("SubmitProblemReport")).toEqual([]);
  });

  it("retries the submit after Unavailable with waits of 500 and 1,000 ms", async () => {
    let failures = 2;
    const times: number[] = [];
    plane.handle(DiagnosticsService, {
      submitProblemReport: () => {
        times.push(Date.now());
        if (failures-- > 0) throw new ConnectError("down", Code.Unavailable);
        return { reportId: "" };
      },
    });
    const result = await makeClient().reportProblem(request({ images: [], includeDiagnostics: false }));
    expect(times).toHaveLength(3);
    expect(times[1]! - times[0]!).toBeGreaterThanOrEqual(490);
    expect(times[2]! - times[1]!).toBeGreaterThanOrEqual(990);
    // An empty id from the service leaves the client's own.
    expect(result.reportId).toMatch(/^0000000\d-aaaa/);
    expect(result.reference).toBe(result.reportId.slice(0, 8));
  });

  it.each([
    ["ResourceExhausted at once", Code.ResourceExhausted, 1],
    ["a third DeadlineExceeded", Code.DeadlineExceeded, 3],
  ])("rejects with %s", async (_name, code, attempts) => {
    let calls = 0;
    plane.handle(DiagnosticsService, {
      submitProblemReport: () => {
        calls++;
        throw new ConnectError("refused", code);
      },
    });
    const failure = await makeClient()
      .reportProblem(request({ images: [], includeDiagnostics: false }))
      .catch((error: unknown) => error);
    expect(ConnectError.from(failure).code).toBe(code);
    expect(calls).toBe(attempts);
  });
});
