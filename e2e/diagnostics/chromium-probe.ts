// The built diagnostics probe page in headless Chromium, for the tests that drive it there.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { chromium, type Page } from "playwright-core";

import { serveFolder } from "../ui/static-server";

export interface ChromiumProbe {
  readonly page: Page;
  close(): Promise<void>;
}

export async function openProbeInChromium(policy: string): Promise<ChromiumProbe> {
  const server = await serveFolder(resolve("dist-diagnostics-probe"), policy);
  const profile = mkdtempSync(join(tmpdir(), "mzx-chromium-"));
  const context = await chromium.launchPersistentContext(profile, { executablePath: "/usr/bin/chromium", headless: true });
  const page = await context.newPage();
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => document.documentElement.dataset.probe === "ready");
  return {
    page,
    async close() {
      await context.close();
      await server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
