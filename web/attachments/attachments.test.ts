import { describe, expect, it, vi } from "vitest";

import { AttachmentAccessKind } from "../api/gen/mirtolex/attachment/v1/attachment_pb.ts";
import type { AttachmentRecord } from "../api/models/attachment-record.ts";
import {
  createDesktopAttachmentAdapter,
  defaultAttachmentAdapter,
  type AttachmentAccessClient,
} from "./attachment-adapter.ts";
import { fileIconKind, formatAttachmentSize, splitAttachments, unavailableText } from "./attachment-tiles.ts";
import { createPreviewLimiter } from "./preview-limiter.ts";
import { deferred } from "./test-support.ts";

const PDF: AttachmentRecord = { id: "att_pdf", name: "plan.pdf", mimeType: "application/pdf", sizeBytes: 10, status: "ready", previewKind: "pdf" };

function adapterWith(url: string, answer: unknown = "data:image/png;base64,AA==") {
  const getAttachmentAccess = vi.fn<AttachmentAccessClient["getAttachmentAccess"]>(async () => ({ url }));
  const invoke = vi.fn(async (..._args: unknown[]) => answer);
  return { adapter: createDesktopAttachmentAdapter({ access: { getAttachmentAccess }, invoke }), getAttachmentAccess, invoke };
}

describe("default attachment adapter", () => {
  it("refuses every operation", async () => {
    for (const operation of [
      () => defaultAttachmentAdapter.getAttachmentPreviewUrl("a"),
      () => defaultAttachmentAdapter.getAttachmentOriginalImageUrl("a"),
      () => defaultAttachmentAdapter.downloadAttachment(PDF),
      () => defaultAttachmentAdapter.uploadAttachment(new Blob()),
      () => defaultAttachmentAdapter.deleteDraftAttachment("a"),
    ]) {
      await expect(operation()).rejects.toThrow("Attachments are not available in this app.");
    }
  });
});

describe("desktop attachment adapter", () => {
  const storage = "https://bucket.storage.example/o?sig=1";

  it.each([
    ["preview", AttachmentAccessKind.PREVIEW, (a: ReturnType<typeof adapterWith>["adapter"], s: AbortSignal) => a.getAttachmentPreviewUrl("att_1", s)],
    ["original image", AttachmentAccessKind.ORIGINAL_IMAGE, (a: ReturnType<typeof adapterWith>["adapter"], s: AbortSignal) => a.getAttachmentOriginalImageUrl("att_1", s)],
  ])("fetches a %s as a data URL through attachment_fetch, the signal on the access request only", async (_, kind, run) => {
    const { adapter, getAttachmentAccess, invoke } = adapterWith(storage);
    const signal = new AbortController().signal;
    await expect(run(adapter, signal)).resolves.toBe("data:image/png;base64,AA==");
    expect(getAttachmentAccess.mock.calls).toEqual([[{ attachmentId: "att_1", kind }, { signal }]]);
    expect(invoke.mock.calls).toEqual([["attachment_fetch", { url: storage }]]);
  });

  it("saves a download under the attachment's name, without a signal", async () => {
    const { adapter, getAttachmentAccess, invoke } = adapterWith(storage, null);
    await adapter.downloadAttachment(PDF);
    expect(getAttachmentAccess.mock.calls).toEqual([[{ attachmentId: "att_pdf", kind: AttachmentAccessKind.DOWNLOAD }, {}]]);
    expect(invoke.mock.calls).toEqual([["attachment_save", { url: storage, name: "plan.pdf" }]]);
  });

  it.each<[string, (a: ReturnType<typeof adapterWith>["adapter"]) => Promise<unknown>, string]>([
    ["preview", (a) => a.getAttachmentPreviewUrl("x"), "Attachment access is unavailable."],
    ["original image", (a) => a.getAttachmentOriginalImageUrl("x"), "The original image is unavailable."],
    ["download", (a) => a.downloadAttachment(PDF), "Attachment access is unavailable."],
  ])("an access answer without URL fails the %s before any transfer", async (_, run, text) => {
    const { adapter, invoke } = adapterWith("");
    await expect(run(adapter)).rejects.toThrow(text);
    expect(invoke).not.toHaveBeenCalled();
  });

  it("lets a started transfer finish after the caller gave up, and passes native texts through", async () => {
    const transfer = deferred<unknown>();
    const getAttachmentAccess = vi.fn(async () => ({ url: storage }));
    const invoke = vi.fn(() => transfer.promise);
    const adapter = createDesktopAttachmentAdapter({ access: { getAttachmentAccess }, invoke });
    const controller = new AbortController();
    let settled = false;
    const preview = adapter.getAttachmentPreviewUrl("att_1", controller.signal).finally(() => (settled = true));
    await vi.waitFor(() => expect(invoke).toHaveBeenCalled());
    controller.abort();
    await Promise.resolve();
    expect(settled).toBe(false);
    transfer.reject("The attachment preview failed (403).");
    await expect(preview).rejects.toBe("The attachment preview failed (403).");
  });
});

describe("preview limiter", () => {
  it("runs four of ten at once and lets the longest waiter go when one ends", async () => {
    const limiter = createPreviewLimiter();
    const gates = Array.from({ length: 10 }, () => deferred<string>());
    const started: number[] = [];
    const runs = gates.map((gate, index) =>
      limiter.run(() => {
        started.push(index);
        return gate.promise;
      }),
    );
    await Promise.resolve();
    expect(started).toEqual([0, 1, 2, 3]);
    expect([limiter.running, limiter.waiting]).toEqual([4, 6]);

    gates[2]!.reject(new Error("preview failed"));
    await expect(runs[2]).rejects.toThrow("preview failed");
    expect(started).toEqual([0, 1, 2, 3, 4]);
    gates[0]!.resolve("data:");
    await runs[0];
    expect(started).toEqual([0, 1, 2, 3, 4, 5]);
  });

  it("keeps an abandoned tile's slot until its operation settles, and starts nothing for an abandoned waiter", async () => {
    const limiter = createPreviewLimiter(1);
    const native = deferred<string>();
    const first = new AbortController();
    const running = limiter.run(() => native.promise, first.signal);
    const waiter = new AbortController();
    const waiting = vi.fn(async () => "never");
    const abandoned = limiter.run(waiting, waiter.signal);
    const third = vi.fn(async () => "third");
    const later = limiter.run(third);

    first.abort();
    waiter.abort();
    await expect(abandoned).rejects.toMatchObject({ name: "AbortError" });
    expect([limiter.running, limiter.waiting]).toEqual([1, 1]);
    expect(third).not.toHaveBeenCalled();

    native.resolve("data:");
    await running;
    await expect(later).resolves.toBe("third");
    expect(waiting).not.toHaveBeenCalled();
    expect([limiter.running, limiter.waiting]).toEqual([0, 0]);
  });

  it("refuses a signal aborted before entry", async () => {
    const limiter = createPreviewLimiter();
    const operation = vi.fn(async () => 1);
    await expect(limiter.run(operation, AbortSignal.abort())).rejects.toMatchObject({ name: "AbortError" });
    expect(operation).not.toHaveBeenCalled();
  });
});

describe("attachment tiles", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1_048_575, "1024.0 KB"],
    [1_048_576, "1.0 MB"],
    [5_505_024, "5.3 MB"],
  ])("%i bytes read %s", (bytes, text) => {
    expect(formatAttachmentSize(bytes)).toBe(text);
  });

  it.each<[AttachmentRecord["status"], string | null]>([
    ["expired", "shot.png is expired."],
    ["rejected", "shot.png is rejected."],
    ["deleted", "shot.png is deleted."],
    ["unknown", "shot.png is unknown."],
    ["ready", null],
    ["processing", null],
    ["pending_upload", null],
  ])("a %s attachment alerts %s", (status, text) => {
    expect(unavailableText({ name: "shot.png", status })).toBe(text);
  });

  it.each([
    ["image/png", "image"],
    ["application/pdf", "document"],
    ["text/plain", "document"],
    ["application/json", "json"],
    ["application/vnd.api+json", "json"],
    ["audio/mpeg", "audio"],
    ["video/mp4", "video"],
    ["application/gzip", "file"],
    ["", "file"],
  ])("%s gets the %s icon", (mime, kind) => {
    expect(fileIconKind(mime)).toBe(kind);
  });

  it("puts images first and keeps each group's order", () => {
    const kinds = ["pdf", "image", "text", "image"] as const;
    const { images, files } = splitAttachments(kinds.map((previewKind, index) => ({ previewKind, index })));
    expect(images.map((a) => a.index)).toEqual([1, 3]);
    expect(files.map((a) => a.index)).toEqual([0, 2]);
  });
});
