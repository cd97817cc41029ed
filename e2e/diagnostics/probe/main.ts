// A test-only page: the page's diagnostics wiring over a client whose captured events the
// end-to-end tests can read, and functions of every kind that throw from this built bundle.
import { ConsoleLogForwarder } from "../../../web/frame/console-log-forwarder.ts";
import { createDiagnosticsClient } from "../../../web/diagnostics/diagnostics-client.ts";
import { createDiagnosticsStorage } from "../../../web/diagnostics/diagnostics-storage.ts";
import { createMemoryDelivery } from "../../../web/diagnostics/memory-delivery.ts";
import { installDiagnosticsHooks } from "../../../web/updates/telemetry-bridge.ts";
import { prepareScreenshot } from "../../../web/diagnostics/screenshot-preparer.ts";

const delivery = createMemoryDelivery();
const client = createDiagnosticsClient({
  app: "desktop",
  release: "probe",
  environment: "development",
  storage: createDiagnosticsStorage(),
  transport: () => null,
  delivery,
});
void installDiagnosticsHooks(client);
ConsoleLogForwarder.install();

function namedThrower(): never {
  throw new TypeError("named function failed");
}

const anonymousThrower = [() => namedThrower()][0]!;

class RunStore {
  refresh(): never {
    throw new RangeError("method failed");
  }
}

async function asyncThrower(): Promise<never> {
  await Promise.resolve();
  return new RunStore().refresh();
}

function causeChain(): never {
  try {
    namedThrower();
  } catch (cause) {
    throw new Error("outer failure", { cause });
  }
}

function capture(thrower: () => unknown): Promise<string> {
  return Promise.resolve()
    .then(thrower)
    .then(
      () => "no error",
      (error: unknown) => client.captureError(error),
    );
}

const throwers: Record<string, () => unknown> = {
  named: () => namedThrower(),
  anonymous: () => anonymousThrower(),
  method: () => new RunStore().refresh(),
  async: () => asyncThrower(),
  cause: () => causeChain(),
};

export interface PreparedSummary {
  ok: boolean;
  reason?: string;
  name?: string;
  mimeType?: string;
  blobType?: string;
  size?: number;
  width?: number;
  height?: number;
  /** Colours at the top and bottom middle of the prepared image. */
  top?: number[];
  bottom?: number[];
}

function pixel(context: CanvasRenderingContext2D, x: number, y: number): number[] {
  return Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3));
}

async function summarise(file: File): Promise<PreparedSummary> {
  try {
    const prepared = await prepareScreenshot(file);
    const bitmap = await createImageBitmap(prepared.bytes);
    const canvas = document.createElement("canvas");
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext("2d")!;
    context.drawImage(bitmap, 0, 0);
    const middle = Math.floor(bitmap.width / 2);
    const summary = {
      ok: true,
      name: prepared.name,
      mimeType: prepared.mimeType,
      blobType: prepared.bytes.type,
      size: prepared.bytes.size,
      width: bitmap.width,
      height: bitmap.height,
      top: pixel(context, middle, Math.min(1, bitmap.height - 1)),
      bottom: pixel(context, middle, Math.max(0, bitmap.height - 2)),
    };
    bitmap.close();
    return summary;
  } catch (error) {
    return { ok: false, reason: (error as { reason?: string }).reason ?? String(error) };
  }
}

function fromBase64(text: string): Uint8Array {
  return Uint8Array.from(atob(text), (char) => char.charCodeAt(0));
}

/** A PNG of random pixels made by this engine, too noisy to compress. */
async function noisyPng(width: number, height: number): Promise<File> {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d")!;
  const data = context.createImageData(width, height);
  const random = new Uint32Array(data.data.buffer);
  for (let offset = 0; offset < random.length; offset += 16384) {
    crypto.getRandomValues(random.subarray(offset, Math.min(random.length, offset + 16384)));
  }
  for (let i = 3; i < data.data.length; i += 4) data.data[i] = 255;
  context.putImageData(data, 0, 0);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  return new File([blob!], "noise.png", { type: "image/png" });
}

Object.assign(window, {
  __diagnosticsProbe: {
    prepare: (base64: string, type: string, name: string) => summarise(new File([fromBase64(base64) as Uint8Array<ArrayBuffer>], name, { type })),
    prepareNoise: async (width: number, height: number) => {
      const file = await noisyPng(width, height);
      return { sourceSize: file.size, ...(await summarise(file)) };
    },
    capture: async (name: string) => {
      await capture(throwers[name]!);
      return delivery.entries.at(-1)?.event ?? null;
    },
    breadcrumbs: () => client.breadcrumbs(),
    logLines: () => client.logLines(),
  },
});
document.documentElement.dataset.probe = "ready";
