import { describe, expect, it } from "vitest";

import { toAttachmentRecord, type AttachmentRefFields } from "./attachment-record.ts";

const ref: AttachmentRefFields = {
  id: "att_1",
  name: "shot.png",
  mimeType: "image/png",
  sizeBytes: 12_345n,
  status: 3,
  previewKind: 1,
};

describe("toAttachmentRecord", () => {
  it("maps the fields, with the size as a number and dimensions only when present", () => {
    expect(toAttachmentRecord(ref)).toStrictEqual({
      id: "att_1",
      name: "shot.png",
      mimeType: "image/png",
      sizeBytes: 12_345,
      status: "ready",
      previewKind: "image",
    });
    expect(toAttachmentRecord({ ...ref, width: 0, height: 480 })).toMatchObject({ width: 0, height: 480 });
  });

  it.each([
    [0, "unknown"],
    [1, "pending_upload"],
    [2, "processing"],
    [3, "ready"],
    [4, "rejected"],
    [5, "expired"],
    [6, "deleted"],
    [7, "unknown"],
  ])("status %i is %s", (status, name) => {
    expect(toAttachmentRecord({ ...ref, status }).status).toBe(name);
  });

  it.each([
    [0, "file"],
    [1, "image"],
    [2, "pdf"],
    [3, "text"],
    [4, "code"],
    [5, "file"],
    [9, "file"],
  ])("preview kind %i is %s", (previewKind, name) => {
    expect(toAttachmentRecord({ ...ref, previewKind }).previewKind).toBe(name);
  });
});
