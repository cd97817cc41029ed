// Errors thrown from the built probe bundle in headless Chromium (V8's "at" stacks).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, it } from "vitest";

import type { ErrorEvent } from "../../web/diagnostics/diagnostics-types.ts";
import { serveFolder, type StaticServer } from "../ui/static-server";
import { expectBundleFrames, THROWERS } from "./expectations.ts";

describe("captured stacks in Chromium", () => {
  let server: StaticServer;
  let profile: string;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    server = await serveFolder(resolve("dist-diagnostics-probe"), "default-src 'self'");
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

  it.each(THROWERS)("%s", async (name) => {
    const event = await page.evaluate(
      (thrower) =>
        (window as unknown as { __diagnosticsProbe: { capture(n: string): Promise<ErrorEvent | null> } }).__diagnosticsProbe.capture(thrower),
      name,
    );
    expectBundleFrames(name, event);
  });
});
