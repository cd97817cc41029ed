// Screenshots made fit for a report: decoded upright, scaled to at most 2560 px, and encoded
// in the first type and quality that fits 4 MiB. Engines differ in what they encode (WebKitGTK
// answers PNG when asked for WebP), so a type that once yields nothing or another type is skipped.

import { DiagnosticsLimits } from "./diagnostics-limits.ts";
import type { ProblemFile } from "./report-files.ts";

export type PrepareImageReason = "unsupported" | "unreadable" | "too-large";

const REASON_MESSAGES: Record<PrepareImageReason, string> = {
  unsupported: "Attach a PNG, JPEG or WebP image.",
  unreadable: "That image could not be read.",
  "too-large": "That image is too large to attach.",
};

export class PrepareImageError extends Error {
  constructor(readonly reason: PrepareImageReason) {
    super(REASON_MESSAGES[reason]);
    this.name = "PrepareImageError";
  }
}

export interface DecodedImage {
  readonly width: number;
  readonly height: number;
  close(): void;
}

export interface ImageCodec {
  /** Decodes with the image's own orientation applied. */
  decode(file: Blob): Promise<DecodedImage>;
  encode(image: DecodedImage, width: number, height: number, type: string, quality: number, background?: string): Promise<Blob | null>;
}

const EXTENSIONS: Record<string, string> = { "image/png": "png", "image/jpeg": "jpg", "image/webp": "webp" };
const LOSSY_QUALITIES = [0.9, 0.78, 0.66, 0.54];
const SCALE_STEP = 0.75;
const SMALLEST_SIDE = 640;

function candidates(sourceType: string): { type: string; quality: number }[] {
  const order = [sourceType, "image/webp", "image/jpeg"].filter((type, i, all) => all.indexOf(type) === i);
  return order.flatMap((type) =>
    type === "image/png" ? [{ type, quality: 1 }] : LOSSY_QUALITIES.map((quality) => ({ type, quality })),
  );
}

function preparedName(name: string, type: string): string {
  const base = name.replace(/\.[^./\\]+$/, "").replace(/[/\\]+/g, "_") || "screenshot";
  return `${base}.${EXTENSIONS[type]}`;
}

export interface PreparedImage extends ProblemFile {
  bytes: Blob;
}

export async function prepareScreenshot(file: File | (Blob & { name?: string }), codec: ImageCodec = browserImageCodec()): Promise<PreparedImage> {
  const sourceType = file.type;
  if (!EXTENSIONS[sourceType]) throw new PrepareImageError("unsupported");
  const name = file.name || `screenshot.${EXTENSIONS[sourceType]}`;

  let image: DecodedImage;
  try {
    image = await codec.decode(file);
  } catch {
    throw new PrepareImageError("unreadable");
  }
  try {
    const longest = Math.max(image.width, image.height);
    if (!(longest > 0)) throw new PrepareImageError("unreadable");
    const limit = DiagnosticsLimits.attachmentBytes;
    const broken = new Set<string>();
    let scale = Math.min(1, DiagnosticsLimits.imageMaxPixels / longest);
    for (;;) {
      const width = Math.max(1, Math.round(image.width * scale));
      const height = Math.max(1, Math.round(image.height * scale));
      for (const { type, quality } of candidates(sourceType)) {
        if (broken.has(type)) continue;
        const blob = await codec
          .encode(image, width, height, type, quality, type === "image/jpeg" ? "#ffffff" : undefined)
          .catch(() => null);
        if (!blob || blob.type !== type) {
          broken.add(type);
          continue;
        }
        if (blob.size <= limit) return { name: preparedName(name, type), mimeType: type, bytes: blob };
      }
      if (Math.max(width, height) * SCALE_STEP < SMALLEST_SIDE) throw new PrepareImageError("too-large");
      scale *= SCALE_STEP;
    }
  } finally {
    image.close();
  }
}

type Canvas = OffscreenCanvas | HTMLCanvasElement;

function makeCanvas(width: number, height: number): Canvas {
  if (typeof OffscreenCanvas === "function") return new OffscreenCanvas(width, height);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

function canvasBlob(canvas: Canvas, type: string, quality: number): Promise<Blob | null> {
  if ("convertToBlob" in canvas) return canvas.convertToBlob({ type, quality });
  return new Promise((resolve) => canvas.toBlob(resolve, type, quality));
}

interface DrawableImage extends DecodedImage {
  readonly source: CanvasImageSource;
}

async function decodeWithElement(file: Blob): Promise<DrawableImage> {
  const url = URL.createObjectURL(file);
  const element = new Image();
  try {
    element.src = url;
    await element.decode();
  } catch (error) {
    URL.revokeObjectURL(url);
    throw error;
  }
  return {
    source: element,
    width: element.naturalWidth,
    height: element.naturalHeight,
    close: () => URL.revokeObjectURL(url),
  };
}

/** Decoding with the browser's image bitmaps (else an image element) and encoding on a canvas. */
export function browserImageCodec(): ImageCodec {
  return {
    async decode(file) {
      if (typeof createImageBitmap !== "function") return decodeWithElement(file);
      const bitmap = await createImageBitmap(file, { imageOrientation: "from-image" });
      const drawable: DrawableImage = { source: bitmap, width: bitmap.width, height: bitmap.height, close: () => bitmap.close() };
      return drawable;
    },
    async encode(image, width, height, type, quality, background) {
      const canvas = makeCanvas(width, height);
      const context = canvas.getContext("2d") as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
      if (!context) return null;
      if (background) {
        context.fillStyle = background;
        context.fillRect(0, 0, width, height);
      }
      context.imageSmoothingEnabled = true;
      context.imageSmoothingQuality = "high";
      context.drawImage((image as DrawableImage).source, 0, 0, width, height);
      return canvasBlob(canvas, type, quality);
    },
  };
}
