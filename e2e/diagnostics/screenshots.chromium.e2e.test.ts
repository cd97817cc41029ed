// Screenshot preparation in headless Chromium, which encodes WebP itself.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, it } from "vitest";

import { serveFolder, type StaticServer } from "../ui/static-server";
import type { PreparedSummary } from "./probe/main.ts";
import { expectNoisyResult, FILE_CASES } from "./screenshot-cases.ts";

type Probe = {
  prepare(base64: string, type: string, name: string): Promise<PreparedSummary>;
  prepareNoise(width: number, height: number): Promise<PreparedSummary & { sourceSize: number }>;
};

describe("screenshot preparation in Chromium", () => {
  let server: StaticServer;
  let profile: string;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    server = await serveFolder(resolve("dist-diagnostics-probe"), "default-src 'self'; img-src 'self' data: blob:");
    profile = mkdtempSync(join(tmpdir(), "mzx-chromium-"));
    context = await chromium.launchPersistentContext(profile, { executablePath: "/usr/bin/chromium", headless: true });
    page = await context.newPage();
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(() => document.documentElement.dataset.probe === "ready");
  });
  afterAll(async () => {
    await context?.close();
    await server?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it.each(FILE_CASES)("$name", async (file) => {
    const result = await page.evaluate(
      ([base64, type, name]) => (window as unknown as { __diagnosticsProbe: Probe }).__diagnosticsProbe.prepare(base64!, type!, name!),
      [file.bytes.toString("base64"), file.type, file.name],
    );
    file.expect(result);
  });

  it("scales a noisy PNG over 4 MiB to 2560 px and encodes it as WebP", async () => {
    const result = await page.evaluate(() => (window as unknown as { __diagnosticsProbe: Probe }).__diagnosticsProbe.prepareNoise(3000, 1200));
    expectNoisyResult(result, "image/webp");
  });
});
