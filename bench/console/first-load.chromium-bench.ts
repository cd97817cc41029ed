// What the signed-out page fetches before its sign-in screen is first drawn (files, and their
// bytes as brotli at the highest quality, as the shell's asset table holds them) and the memory
// the page holds at that frame (JS heap after collection, the renderer's private memory), against
// React and the markdown renderer alone drawing one line (bench/console/first-load-baseline), in
// headless Chromium, alternated, medians of MZX_BENCH_ROUNDS pairs. Goal: at most 300 KiB. Needs
// the page build and the native half (the bridge host); it builds the baseline page itself.
import { existsSync, readFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join, resolve } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";

import { bridgeChromium, bridgeHostBinary, startBridgeHost, type BridgeHost } from "../../e2e/support/bridge-host.ts";
import { fetchedFiles, noteFirstPaintOf } from "../../e2e/support/first-paint-files.ts";
import { productPageOrigin, serveProductPage, type ProductPage } from "../../e2e/support/product-page.ts";
import { makeProfile, type ShellProfile } from "../../e2e/support/shell.ts";
import { buildTestPage } from "../../e2e/support/test-page-build.ts";
import { serveFolder, type StaticServer } from "../../e2e/ui/static-server.ts";

const ROUNDS = Number(process.env.MZX_BENCH_ROUNDS ?? 5);
const BASELINE_FOLDER = resolve("build/first-load-baseline-page");

type Kind = "product" | "baseline";

let profile: ShellProfile;
let host: BridgeHost;
let productPage: ProductPage;
let baseline: StaticServer;
let browser: Browser;

beforeAll(async () => {
  expect(existsSync(bridgeHostBinary), `${bridgeHostBinary} is missing: build the native half first`).toBe(true);
  expect(existsSync("dist/index.html"), "dist/ is missing: build the page with npm run build").toBe(true);
  await buildTestPage("bench/console/first-load-baseline/vite.config.ts");
  profile = makeProfile();
  host = await startBridgeHost(profile);
  productPage = await serveProductPage({ route: (await host.network()) ?? { proxy: "", hosts: [] }, portFor: () => 9 });
  baseline = await serveFolder(BASELINE_FOLDER, "default-src 'self'; style-src 'self' 'unsafe-inline'");
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--headless", "--no-sandbox", "--disable-gpu", ...productPage.chromiumArgs] });
}, 180_000);

afterAll(async () => {
  await browser?.close();
  await baseline?.close();
  await productPage?.close();
  await host?.close();
  profile?.remove();
});

const brotliSizes = new Map<string, number>();

/** A served file's size as brotli at quality 11; the browser's own favicon request counts nothing. */
function brotliSize(folder: string, path: string): number {
  const file = join(folder, path);
  if (!existsSync(file)) return 0;
  let size = brotliSizes.get(file);
  if (size === undefined) {
    size = brotliCompressSync(readFileSync(file), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    brotliSizes.set(file, size);
  }
  return size;
}

async function heapAfterCollection(page: Page): Promise<number> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number };
  await cdp.detach();
  return usedSize;
}

async function rendererPrivateBytes(): Promise<number> {
  const cdp = await browser.newBrowserCDPSession();
  const { processInfo } = (await cdp.send("SystemInfo.getProcessInfo")) as { processInfo: { type: string; id: number }[] };
  await cdp.detach();
  let total = 0;
  for (const { id } of processInfo.filter((each) => each.type === "renderer")) {
    const rollup = readFileSync(`/proc/${id}/smaps_rollup`, "utf8");
    for (const match of rollup.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+) kB$/gm)) total += Number(match[1]) * 1024;
  }
  return total;
}

async function measure(kind: Kind) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    if (kind === "product") await bridgeChromium(context, host, productPageOrigin);
    const page = await context.newPage();
    await noteFirstPaintOf(page, kind === "product" ? "[data-sign-in-screen]" : "[data-baseline-screen]");
    await page.goto(kind === "product" ? productPage.address : `${baseline.origin}/index.html`);
    const files = (await fetchedFiles(page)).beforePaint.filter((path) => path !== "/favicon.ico");
    const folder = kind === "product" ? resolve("dist") : BASELINE_FOLDER;
    const bytes = (paths: string[]) => paths.reduce((sum, path) => sum + brotliSize(folder, path), 0);
    return {
      files: files.length,
      brotliBytes: bytes(files),
      // Fonts are fetched once text needs them; the page build's budget leaves them out.
      fontBytes: bytes(files.filter((path) => path.endsWith(".woff2"))),
      heapBytes: await heapAfterCollection(page),
      rendererBytes: await rendererPrivateBytes(),
    };
  } finally {
    await context.close();
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const ratio = (ours: number, base: number) => Math.round((ours / base) * 100) / 100;
const kib = (bytes: number) => Math.round((bytes / 1024) * 10) / 10;
const mib = (bytes: number) => Math.round((bytes / 1024 / 1024) * 10) / 10;

it("the sign-in screen's first load against React and the markdown renderer alone", async () => {
  const keys = ["files", "brotliBytes", "fontBytes", "heapBytes", "rendererBytes"] as const;
  const runs = {
    product: Object.fromEntries(keys.map((key) => [key, [] as number[]])),
    baseline: Object.fromEntries(keys.map((key) => [key, [] as number[]])),
  } as Record<Kind, Record<(typeof keys)[number], number[]>>;
  const load = [loadavg()[0]!];
  for (let round = 0; round < ROUNDS; round += 1) {
    // Alternate the order so drift in the machine's load hits both.
    for (const kind of round % 2 === 0 ? (["baseline", "product"] as const) : (["product", "baseline"] as const)) {
      const result = await measure(kind);
      for (const key of keys) runs[kind][key].push(result[key]);
    }
  }
  load.push(loadavg()[0]!);
  const at = (kind: Kind, key: (typeof keys)[number]) => median(runs[kind][key]);
  const figures = {
    bench: "fetched before the sign-in screen is drawn",
    rounds: ROUNDS,
    loadAverage: load.map((value) => Math.round(value * 100) / 100),
    files: { product: at("product", "files"), baseline: at("baseline", "files") },
    brotliKiB: { product: kib(at("product", "brotliBytes")), baseline: kib(at("baseline", "brotliBytes")), ratio: ratio(at("product", "brotliBytes"), at("baseline", "brotliBytes")) },
    fontsKiB: { product: kib(at("product", "fontBytes")), baseline: kib(at("baseline", "fontBytes")) },
    heapMiB: { product: mib(at("product", "heapBytes")), baseline: mib(at("baseline", "heapBytes")), ratio: ratio(at("product", "heapBytes"), at("baseline", "heapBytes")) },
    rendererMiB: { product: mib(at("product", "rendererBytes")), baseline: mib(at("baseline", "rendererBytes")), ratio: ratio(at("product", "rendererBytes"), at("baseline", "rendererBytes")) },
    goal: "<= 300 KiB brotli",
  };
  console.log(JSON.stringify(figures));
  expect(figures.files.product).toBeGreaterThan(1);
}, 900_000);
