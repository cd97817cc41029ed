// Screenshot preparation in the real shell: WebKitGTK answers PNG when asked for WebP, so the
// preparer must skip WebP and fall back to JPEG.
import { resolve } from "node:path";

import { afterAll, beforeAll, describe, it } from "vitest";

import { poll } from "../support/poll.ts";
import { launchShell, type RunningShell } from "../support/shell.ts";
import type { PreparedSummary } from "./probe/main.ts";
import { expectNoisyResult, FILE_CASES } from "./screenshot-cases.ts";

const probeShell = resolve(process.env.MZX_DIAGNOSTICS_PROBE_SHELL ?? "build/dev/shell/mzx-diagnostics-probe-shell");

describe("screenshot preparation in the real shell", () => {
  let shell: RunningShell;

  const evaluate = async <T>(script: string): Promise<T> => {
    const outcome = await shell.session.evaluate<T>(script);
    if (outcome.err) throw new Error(String(outcome.err));
    return outcome.ok as T;
  };

  beforeAll(async () => {
    shell = await launchShell({ binary: probeShell });
    await poll(
      async () => ((await shell.session.execute<string>("return document.documentElement.dataset.probe ?? ''")) === "ready" ? true : undefined),
      "the probe page",
    );
  });
  afterAll(async () => {
    await shell?.close();
  });

  it.each(FILE_CASES)("$name", async (file) => {
    const args = [file.bytes.toString("base64"), file.type, file.name].map((value) => JSON.stringify(value)).join(", ");
    file.expect(await evaluate<PreparedSummary>(`window.__diagnosticsProbe.prepare(${args})`));
  });

  it("scales a noisy PNG over 4 MiB to 2560 px and encodes it as JPEG", async () => {
    expectNoisyResult(await evaluate(`window.__diagnosticsProbe.prepareNoise(3000, 1200)`), "image/jpeg");
  });
});
