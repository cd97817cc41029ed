import { describe, expect, it, vi } from "vitest";

import type { AttachmentRecord } from "../api/models/attachment-record.ts";
import { createDesktopAttachmentAdapter, type AttachmentAccessClient } from "./attachment-adapter.ts";
import { DOWNLOAD_FAILED_EVENT, readDownloadFailure, startDownloadFailureNotices } from "./download-failures.ts";

const NOTES: AttachmentRecord = { id: "att_txt", name: "notes.txt", mimeType: "text/plain", sizeBytes: 10, status: "ready", previewKind: "text" };

describe("download failures", () => {
  it.each<[string, unknown, ReturnType<typeof readDownloadFailure>]>([
    ["a name and a reason", { name: "a.ts", reason: "The file could not be saved: No space left on device" },
      { name: "a.ts", reason: "The file could not be saved: No space left on device" }],
    ["no reason", { name: "a.ts" }, null],
    ["an empty name", { name: "", reason: "r" }, null],
    ["a reason that is not text", { name: "a.ts", reason: 1 }, null],
    ["no detail", null, null],
    ["a string", "a.ts", null],
  ])("reads the shell's event detail: %s", (_, detail, failure) => {
    expect(readDownloadFailure(detail)).toEqual(failure);
  });

  it("toasts each page download the shell could not save, one toast per file, until unsubscribed", () => {
    const target = new EventTarget();
    const error = vi.fn(() => "id");
    const stop = startDownloadFailureNotices({ window: target as unknown as Window, toasts: { error } });
    const fail = (detail: unknown) => target.dispatchEvent(new CustomEvent(DOWNLOAD_FAILED_EVENT, { detail }));
    fail({ name: "snippet.ts", reason: "The file could not be saved: Read-only file system" });
    fail({ bogus: true });
    stop();
    fail({ name: "later.ts", reason: "r" });
    expect(error.mock.calls).toEqual([
      ["Couldn't download snippet.ts", { id: "download-failed:snippet.ts", description: "The file could not be saved: Read-only file system" }],
    ]);
  });

  it("toasts a failed attachment download with the shell's reason and still rejects", async () => {
    const getAttachmentAccess = vi.fn<AttachmentAccessClient["getAttachmentAccess"]>(async () => ({ url: "https://b.storage.example/o" }));
    const error = vi.fn(() => "id");
    const reason = "The attachment could not be saved: No space left on device";
    const adapter = createDesktopAttachmentAdapter({ access: { getAttachmentAccess }, invoke: () => Promise.reject(reason), toasts: { error } });
    await expect(adapter.downloadAttachment(NOTES)).rejects.toBe(reason);
    const unnamed = createDesktopAttachmentAdapter({ access: { getAttachmentAccess: async () => ({ url: "" }) }, invoke: vi.fn(), toasts: { error } });
    await expect(unnamed.downloadAttachment({ ...NOTES, name: "" })).rejects.toThrow("Attachment access is unavailable.");
    expect(error.mock.calls).toEqual([
      ["Couldn't download notes.txt", { id: "download-failed:notes.txt", description: reason }],
      ["Couldn't download the file", { id: "download-failed:the file", description: "Attachment access is unavailable." }],
    ]);
  });
});
