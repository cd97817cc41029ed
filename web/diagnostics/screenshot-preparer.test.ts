import { describe, expect, it } from "vitest";

import { type DecodedImage, type ImageCodec, PrepareImageError, prepareScreenshot } from "./screenshot-preparer.ts";

const MiB = 1_048_576;

interface Attempt {
  type: string;
  quality: number;
  width: number;
  height: number;
  background?: string;
}

/** A codec whose output size per attempt the test decides; it records every attempt and release. */
function fakeCodec(width: number, height: number, size: (attempt: Attempt) => number | null, produces = (type: string) => type) {
  const attempts: Attempt[] = [];
  let released = 0;
  const codec: ImageCodec = {
    decode: async () => {
      if (width < 0) throw new Error("not an image");
      const image: DecodedImage = { width, height, close: () => void released++ };
      return image;
    },
    encode: async (_image, w, h, type, quality, background) => {
      const attempt = { type, quality, width: w, height: h, ...(background ? { background } : {}) };
      attempts.push(attempt);
      const bytes = size(attempt);
      return bytes === null ? null : new Blob([new Uint8Array(bytes)], { type: produces(type) });
    },
  };
  return { codec, attempts, released: () => released };
}

const file = (type: string, name = "shot.png") => new File([new Uint8Array([1, 2, 3])], name, { type });

describe("ScreenshotPreparer", () => {
  it("scales a 20-megapixel PNG to 2560 px and tries WebP at 0.9 when its PNG is over 4 MiB", async () => {
    const { codec, attempts, released } = fakeCodec(5472, 3648, (a) => (a.type === "image/png" ? 6 * MiB : 3 * MiB));
    const prepared = await prepareScreenshot(file("image/png", "big screen.final.png"), codec);
    expect(attempts.map((a) => [a.type, a.quality, a.width, a.height])).toEqual([
      ["image/png", 1, 2560, 1707],
      ["image/webp", 0.9, 2560, 1707],
    ]);
    expect(prepared).toMatchObject({ name: "big screen.final.webp", mimeType: "image/webp" });
    expect(released()).toBe(1);
  });

  it("skips a type the engine does not produce and draws JPEG on white", async () => {
    // WebKitGTK answers PNG when asked for WebP.
    const { codec, attempts } = fakeCodec(
      1000,
      800,
      (a) => (a.type === "image/jpeg" && a.quality <= 0.66 ? MiB : 5 * MiB),
      (type) => (type === "image/webp" ? "image/png" : type),
    );
    const prepared = await prepareScreenshot(file("image/png"), codec);
    expect(attempts.map((a) => [a.type, a.quality, a.background])).toEqual([
      ["image/png", 1, undefined],
      ["image/webp", 0.9, undefined],
      ["image/jpeg", 0.9, "#ffffff"],
      ["image/jpeg", 0.78, "#ffffff"],
      ["image/jpeg", 0.66, "#ffffff"],
    ]);
    expect(prepared).toMatchObject({ name: "shot.jpg", mimeType: "image/jpeg" });
  });

  it("starts with the source type for JPEG and WebP, never PNG, and shrinks by 0.75 until it fits", async () => {
    const { codec, attempts } = fakeCodec(2000, 1000, (a) => (a.width <= 1125 ? MiB : 5 * MiB));
    const prepared = await prepareScreenshot(file("image/jpeg", "photo.jpeg"), codec);
    const widths = [...new Set(attempts.map((a) => a.width))];
    expect(widths).toEqual([2000, 1500, 1125]);
    expect(attempts.slice(0, 8).map((a) => a.type)).toEqual([...Array(4).fill("image/jpeg"), ...Array(4).fill("image/webp")]);
    expect(attempts.some((a) => a.type === "image/png")).toBe(false);
    expect(prepared).toMatchObject({ name: "photo.jpg", mimeType: "image/jpeg" });
  });

  it("fails as too large when the next step would fall below 640 px, releasing the image", async () => {
    const { codec, attempts, released } = fakeCodec(1000, 500, () => 5 * MiB);
    const failure = await prepareScreenshot(file("image/webp", ""), codec).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(PrepareImageError);
    expect(failure).toMatchObject({ reason: "too-large", message: "That image is too large to attach." });
    expect([...new Set(attempts.map((a) => a.width))]).toEqual([1000, 750]);
    expect(released()).toBe(1);
  });

  it.each([
    ["an unsupported type", file("image/gif"), 10, "unsupported", "Attach a PNG, JPEG or WebP image."],
    ["an undecodable file", file("image/png"), -1, "unreadable", "That image could not be read."],
    ["an image without pixels", file("image/png"), 0, "unreadable", "That image could not be read."],
  ])("fails on %s", async (_name, input, side, reason, message) => {
    const { codec } = fakeCodec(side, side, () => 10);
    await expect(prepareScreenshot(input, codec)).rejects.toMatchObject({ reason, message });
  });

  it("keeps a one-pixel image at one pixel, named from its type when it has no name", async () => {
    const { codec, attempts } = fakeCodec(1, 1, () => 70);
    const prepared = await prepareScreenshot(new Blob([new Uint8Array([1])], { type: "image/png" }), codec);
    expect(attempts).toEqual([{ type: "image/png", quality: 1, width: 1, height: 1 }]);
    expect(prepared.name).toBe("screenshot.png");
  });
});
