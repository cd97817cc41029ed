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

/** `options.args` go to Chromium besides the usual ones; `strictCertificates` keeps its own checks. */
export async function launchChromiumProfile(
  prefix: string,
  viewport: { width: number; height: number },
  options: { args?: string[]; strictCertificates?: boolean } = {},
): Promise<ChromiumProfile> {
  const profile = mkdtempSync(join(tmpdir(), prefix));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    ignoreHTTPSErrors: !options.strictCertificates,
    viewport,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", ...(options.args ?? [])],
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return { profile, context, page };
}
