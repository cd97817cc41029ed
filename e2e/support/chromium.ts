// Headless Debian Chromium with its own throwaway profile, as the Chromium suites run it.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { chromium, type BrowserContext, type Page } from "playwright-core";

export interface ChromiumProfile {
  readonly profile: string;
  readonly context: BrowserContext;
  readonly page: Page;
}

export async function launchChromiumProfile(prefix: string, viewport: { width: number; height: number }): Promise<ChromiumProfile> {
  const profile = mkdtempSync(join(tmpdir(), prefix));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    ignoreHTTPSErrors: true,
    viewport,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return { profile, context, page };
}
