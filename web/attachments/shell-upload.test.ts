import { describe, expect, it, vi } from "vitest";

import { ShellUpload, shellPutFile, type RawCommandCall } from "./shell-upload.ts";

const URL_TEXT = "https://bucket.storage.example/o?X-Sig=1";
const HEADERS = { "content-type": "application/gzip", "x-amz-checksum": "abc" };

function recorder(answer: () => Promise<unknown> = async () => null) {
  return vi.fn<RawCommandCall>(async () => answer());
}

/** A blob whose reading aborts the signal, as a user giving up mid-read would. */
function blobThatAborts(controller: AbortController, bytes: Uint8Array<ArrayBuffer>): Blob {
  const blob = new Blob([bytes]);
  return Object.assign(blob, {
    arrayBuffer: async () => {
      controller.abort();
      return bytes.slice().buffer;
    },
  });
}

describe("ShellUpload", () => {
  it("sends the bytes raw with the target as JSON, url first", async () => {
    const call = recorder();
    const body = new Uint8Array([0x1f, 0x8b, 0, 255]);
    await ShellUpload({ url: URL_TEXT, headers: HEADERS, body }, call);
    expect(call).toHaveBeenCalledTimes(1);
    const [name, sent, options] = call.mock.calls[0]!;
    expect(name).toBe("attachment_put");
    expect(sent).toBe(body);
    expect(options.headers).toEqual({
      "x-mzx-attachment-target": `{"url":${JSON.stringify(URL_TEXT)},"headers":{"content-type":"application/gzip","x-amz-checksum":"abc"}}`,
    });
  });

  it("reads a blob into bytes", async () => {
    const call = recorder();
    await ShellUpload({ url: URL_TEXT, headers: {}, body: new Blob([new Uint8Array([7, 8, 9])]) }, call);
    const sent = call.mock.calls[0]![1];
    expect(sent).toBeInstanceOf(Uint8Array);
    expect([...sent]).toEqual([7, 8, 9]);
  });

  it.each<[string, (controller: AbortController) => Uint8Array | Blob]>([
    ["aborted before the call, with bytes", (controller) => (controller.abort(), new Uint8Array([1]))],
    ["aborted before the call, with a blob", (controller) => (controller.abort(), new Blob(["x"]))],
    ["aborted while its blob was read", (controller) => blobThatAborts(controller, new Uint8Array([1, 2]))],
  ])("%s: fails as cancelled and makes no native call", async (_, makeBody) => {
    const call = recorder();
    const controller = new AbortController();
    const body = makeBody(controller);
    const upload = ShellUpload({ url: URL_TEXT, headers: {}, body, signal: controller.signal }, call);
    await expect(upload).rejects.toMatchObject({ name: "AbortError", message: "Attachment upload cancelled." });
    expect(call).not.toHaveBeenCalled();
  });

  it("rejects with the shell's own text", async () => {
    const call = recorder(() => Promise.reject("The attachment upload failed (403)."));
    await expect(ShellUpload({ url: URL_TEXT, headers: {}, body: new Uint8Array() }, call)).rejects.toBe(
      "The attachment upload failed (403).",
    );
  });

  it("as the diagnostics client's file upload, reports progress 1 only after success", async () => {
    const onProgress = vi.fn();
    await shellPutFile({ url: URL_TEXT, headers: {}, body: new Uint8Array([1]), onProgress }, recorder());
    expect(onProgress.mock.calls).toEqual([[1]]);

    const refused = vi.fn();
    const failing = recorder(() => Promise.reject("The upload target is malformed."));
    await expect(shellPutFile({ url: URL_TEXT, headers: {}, body: new Uint8Array([1]), onProgress: refused }, failing)).rejects.toBe(
      "The upload target is malformed.",
    );
    expect(refused).not.toHaveBeenCalled();
  });

  it("goes through the page's command trail to the shell bridge by default", async () => {
    const invoke = vi.fn(async () => null);
    window.__MZX__ = { desktop: true, platform: "linux", osVersion: "12", invoke, listen: async () => () => {} };
    try {
      const body = new Uint8Array([5]);
      await ShellUpload({ url: URL_TEXT, headers: {}, body });
      expect(invoke).toHaveBeenCalledWith("attachment_put", body, {
        headers: { "x-mzx-attachment-target": `{"url":${JSON.stringify(URL_TEXT)},"headers":{}}` },
      });
    } finally {
      delete window.__MZX__;
    }
  });
});
