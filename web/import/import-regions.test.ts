// The importer and the attachment adapter against two control-plane stand-ins and the
// object-storage stand-in: a regional project uploads, completes and starts its run on its
// region, while attachment access always goes to the primary origin.
import { request } from "node:https";
import { gunzipSync, gzipSync } from "node:zlib";

import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { scriptAttachments, type AttachmentScript } from "../../testing/control-plane";
import { BUCKET_HOST, startObjectStorage, type ObjectStorage } from "../../testing/object-storage/object-storage.ts";
import { RunService } from "../api/gen/mirtolex/run/v1/run_pb.ts";
import { ACCESS_TOKEN, REGIONAL_PROJECT, startFacadeStandIns, type FacadeStandIns } from "../api/test-support/facade-stand-ins.ts";
import { createAuthorizedFetch } from "../api/transport/authorized-fetch.ts";
import { createPrimaryApiClients } from "../api/transport/primary-api-clients.ts";
import { createDesktopAttachmentAdapter } from "../attachments/attachment-adapter.ts";
import { ATTACHMENT_TARGET_HEADER, ShellUpload, type RawCommandCall } from "../attachments/shell-upload.ts";
import { LocalSessionImporter, NOT_READY } from "./local-session-importer.ts";
import type { LocalSession } from "./import-rows.ts";

const TRANSCRIPT = Buffer.from(
  [
    JSON.stringify({ type: "user", message: { role: "user", content: "Make the login test stable" } }),
    JSON.stringify({ type: "assistant", message: { role: "assistant", content: "Done." } }),
    "",
  ].join("\n"),
);

const SESSION: LocalSession = {
  id: "6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f",
  title: "Stabilise the login test",
  cwd: "/home/ana/console",
  gitBranch: "main",
  repository: null,
  claudeCodeVersion: "2.0.0",
  startedAt: null,
  updatedAtMs: 0,
  sizeBytes: TRANSCRIPT.byteLength,
};

/** Sends what the shell would: one HTTPS request to the storage host, routed to the stand-in. */
function storageRequest(storage: ObjectStorage, method: string, url: string, headers: Record<string, string>, body?: Uint8Array) {
  const target = new URL(url);
  return new Promise<{ status: number; type: string; body: Buffer }>((resolve, reject) => {
    const outgoing = request(
      { host: "127.0.0.1", port: storage.port, servername: target.hostname, ca: storage.ca.caPem, method, path: target.pathname + target.search, headers: { ...headers, host: target.host } },
      (response) => {
        const chunks: Buffer[] = [];
        response.on("data", (chunk: Buffer) => chunks.push(chunk));
        response.on("end", () => resolve({ status: response.statusCode ?? 0, type: String(response.headers["content-type"] ?? ""), body: Buffer.concat(chunks) }));
      },
    );
    outgoing.on("error", reject);
    outgoing.end(body);
  });
}

describe("a session import for a regional project", () => {
  let storage: ObjectStorage;
  let standIns: FacadeStandIns;
  let script: AttachmentScript;

  const shellPut = (bodyOverride?: Uint8Array): RawCommandCall => async (name, body, options) => {
    expect(name).toBe("attachment_put");
    const target = JSON.parse(options.headers![ATTACHMENT_TARGET_HEADER]!) as { url: string; headers: Record<string, string> };
    const answer = await storageRequest(storage, "PUT", target.url, target.headers, bodyOverride ?? body);
    if (answer.status < 200 || answer.status > 299) throw `The attachment upload failed (${answer.status}).`;
    return null;
  };
  const shellFetch = async (name: string, args?: Record<string, unknown>) => {
    expect(name).toBe("attachment_fetch");
    const answer = await storageRequest(storage, "GET", String(args!.url), {});
    return `data:${answer.type};base64,${answer.body.toString("base64")}`;
  };

  beforeAll(async () => {
    [storage, standIns] = await Promise.all([startObjectStorage(), startFacadeStandIns()]);
  });
  afterAll(async () => {
    await Promise.all([storage?.close(), standIns?.close()]);
  });
  beforeEach(() => {
    standIns.reset();
    storage.requests.length = 0;
    script = scriptAttachments(storage);
    script.install(standIns.planes.primary);
    script.install(standIns.planes.region);
    standIns.respond(RunService, { createRun: (request) => ({ run: { id: "run_imported", projectId: request.projectId } }) });
  });

  function importWith(put: RawCommandCall) {
    const compressed = gzipSync(TRANSCRIPT);
    return LocalSessionImporter(
      { backend: standIns.facade(), session: SESSION, project: REGIONAL_PROJECT, agentId: "agent_cc", repository: null, onPhase: () => {} },
      { invoke: async () => compressed.buffer.slice(compressed.byteOffset, compressed.byteOffset + compressed.byteLength), upload: (target) => ShellUpload(target, put) },
    );
  }

  it("uploads, completes and starts on the region; the stored object gunzips to the transcript; access goes to the primary", async () => {
    const result = await importWith(shellPut());
    expect(result.run.id).toBe("run_imported");
    expect(standIns.callsByPlane()).toEqual({ primary: [], region: ["CreateAttachmentUpload", "CompleteAttachmentUpload", "CreateRun"] });

    const [stored] = [...script.attachments.values()];
    expect(stored!.name).toBe(`${SESSION.id}.jsonl.gz`);
    expect(gunzipSync((await storage.readObject(stored!.key))!).equals(TRANSCRIPT)).toBe(true);
    const put = storage.requests.find((recorded) => recorded.method === "PUT")!;
    expect(put.headers.host).toBe(BUCKET_HOST);
    expect(put.headers["content-type"]).toBe("application/gzip");
    expect(put.path).toContain("X-Amz-Signature=");

    const run = standIns.lastCall("region", "CreateRun")!.request as { importSession?: { attachmentId: string }; visibility: number };
    expect(run.importSession?.attachmentId).toBe(stored!.id);

    const primaryClients = createPrimaryApiClients({
      origin: standIns.router.primary(),
      fetch: createAuthorizedFetch({ tokens: { getAccessToken: async () => ACCESS_TOKEN }, fetch: standIns.fetch }),
    });
    const adapter = createDesktopAttachmentAdapter({ access: primaryClients.attachments, invoke: shellFetch });
    const preview = await adapter.getAttachmentPreviewUrl(stored!.id);
    expect(gunzipSync(Buffer.from(preview.split(",")[1]!, "base64")).equals(TRANSCRIPT)).toBe(true);
    expect(standIns.callsByPlane().primary).toEqual(["GetAttachmentAccess"]);
    expect(standIns.callsByPlane().region).not.toContain("GetAttachmentAccess");
  });

  it("fails without starting a run when the stored object is not what was declared", async () => {
    await expect(importWith(shellPut(new Uint8Array([1, 2, 3])))).rejects.toThrow(NOT_READY);
    expect(standIns.callsByPlane().region).toEqual(["CreateAttachmentUpload", "CompleteAttachmentUpload"]);
  });
});
