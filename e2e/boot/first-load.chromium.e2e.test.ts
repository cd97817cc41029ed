// The product's page in Chromium, signed out: what it fetches before the sign-in screen is first
// drawn is exactly the build's first-load report (the budget CI holds it to), with no code
// highlighter among it; the highlighter and its grammars follow once the screen is up.
import { existsSync, rmSync } from "node:fs";

import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { bridgeChromium, bridgeHostBinary, startBridgeHost, type BridgeHost, type ChromiumBridge } from "../support/bridge-host.ts";
import { launchChromiumProfile } from "../support/chromium.ts";
import { fetchedFiles, noteFirstPaintOf, reportedFirstLoad, unhashed, type FetchedFiles } from "../support/first-paint-files.ts";
import { productPageOrigin, serveProductPage, type ProductPage } from "../support/product-page.ts";
import { makeProfile, type ShellProfile } from "../support/shell.ts";

// What the highlighter fetches: its two published themes and the 23 grammars it warms up.
const HIGHLIGHTER_FILES = [
  "github-light-default.js", "github-dark-default.js",
  "typescript.js", "tsx.js", "javascript.js", "jsx.js", "rust.js", "json.js", "go.js", "markdown.js", "yaml.js", "toml.js", "bash.js",
  "css.js", "html.js", "sql.js", "python.js", "dotenv.js", "dockerfile.js", "makefile.js", "hcl.js", "terraform.js", "proto.js", "ini.js", "diff.js",
];

// Fonts are fetched once text needs them, which the report leaves to the engine; the favicon is
// the browser's own request.
const isPagesOwn = (path: string) => !path.endsWith(".woff2") && path !== "/favicon.ico";

describe("the first load of the signed-out page in Chromium", () => {
  let profile: ShellProfile;
  let host: BridgeHost;
  let productPage: ProductPage;
  let bridge: ChromiumBridge;
  let chromiumProfile: string;
  let context: BrowserContext;
  let page: Page;
  let files: FetchedFiles;

  beforeAll(async () => {
    expect(existsSync(bridgeHostBinary), `${bridgeHostBinary} is missing: build the native half first`).toBe(true);
    expect(existsSync("build/first-load.json"), "build/first-load.json is missing: build the page with npm run build").toBe(true);
    // A profile of its own holds no session, so the page shows the sign-in screen.
    profile = makeProfile();
    host = await startBridgeHost(profile);
    productPage = await serveProductPage({ route: (await host.network()) ?? { proxy: "", hosts: [] }, portFor: () => 9 });
    ({ profile: chromiumProfile, context, page } = await launchChromiumProfile("mzx-first-load-", { width: 1280, height: 800 }, {
      args: [...productPage.chromiumArgs],
      strictCertificates: true,
    }));
    bridge = await bridgeChromium(context, host, productPageOrigin);
    await noteFirstPaintOf(page, "[data-sign-in-screen]");
    await page.goto(productPage.address);
    files = await fetchedFiles(page);
  });

  afterAll(async () => {
    await bridge?.close();
    await context?.close();
    if (chromiumProfile) rmSync(chromiumProfile, { recursive: true, force: true });
    await host?.close();
    await productPage?.close();
    profile?.remove();
  });

  it("fetches the document and the report's files before the sign-in screen is drawn, and nothing else", () => {
    const beforePaint = files.beforePaint.filter(isPagesOwn);
    expect([...beforePaint].sort()).toEqual(["/index.html", ...reportedFirstLoad("build/first-load.json")].sort());
    expect(beforePaint.map(unhashed)).not.toEqual(expect.arrayContaining(["github-dark-default.js"]));
  });

  it("fetches the highlighter's themes and grammars after the screen is drawn, once each", async () => {
    await expect
      .poll(async () => {
        const later = (await fetchedFiles(page)).afterPaint.map(unhashed);
        return HIGHLIGHTER_FILES.filter((name) => !later.includes(name));
      }, { timeout: 30_000 })
      .toEqual([]);
    const { beforePaint, afterPaint } = await fetchedFiles(page);
    expect(beforePaint.map(unhashed).filter((name) => HIGHLIGHTER_FILES.includes(name))).toEqual([]);
    const fetchedTwice = afterPaint.filter((path, index) => afterPaint.indexOf(path) !== index);
    expect(fetchedTwice).toEqual([]);
  });
});
