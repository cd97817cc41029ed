// Start-up of the console against WebKitGTK's own MiniBrowser booting the same page build,
// served over loopback HTTP with a stand-in for the shell's bridge, both under WebKitWebDriver:
// launch to data-boot "ready", to the sign-in button painted, and the resident memory of the
// whole process tree (UI, web and network processes) once it is painted.
// Run: npm run bench:shell
import { existsSync } from "node:fs";
import { resolve } from "node:path";

import { afterAll, beforeAll, it } from "vitest";

import { processTree, residentBytes } from "../../e2e/support/processes.ts";
import { launchShell, type RunningShell, shellBinary } from "../../e2e/support/shell.ts";
import { contentSecurityPolicy } from "../../e2e/ui/policy.ts";
import { serveFolder, type StaticServer } from "../../e2e/ui/static-server.ts";
import { comparisonTable, measured, median } from "./report.ts";

const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const dist = resolve("dist");
const rounds = Number(process.env.MZX_BENCH_ROUNDS ?? 7);

// What the page asks the shell for on its way to the sign-in screen, answered as a fresh
// profile would: no stored session, no deep link.
const bridgeStandIn = `(() => {
  const answers = { "plugin:os|platform": "linux" };
  Object.defineProperty(window, "__MZX__", {
    value: Object.freeze({
      desktop: true,
      platform: "linux",
      osVersion: "",
      invoke: async (name) => (name in answers ? answers[name] : null),
      listen: async () => async () => {},
    }),
  });
})();`;

interface Startup {
  readyMs: number;
  paintedMs: number;
  residentMb: number;
}

const probeScript = `
  const button = document.querySelector("[data-diagnostics-name=sign-in]");
  return {
    at: performance.timeOrigin + performance.now(),
    ready: document.documentElement.dataset.boot === "ready",
    button: !!button && button.getBoundingClientRect().width > 0,
  };`;
// The frame that shows the button has been painted once a task queued from its animation-frame
// callback runs.
const paintedScript = `
  const done = arguments[arguments.length - 1];
  requestAnimationFrame(() => setTimeout(() => done(performance.timeOrigin + performance.now())));`;

async function timeStartup(shell: RunningShell): Promise<Startup> {
  let readyAt: number | undefined;
  const deadline = Date.now() + 30_000;
  for (;;) {
    // The window's first, empty document may still be giving way to the page: try again.
    const probe = await shell.session
      .execute<{ at: number; ready: boolean; button: boolean }>(probeScript)
      .catch(() => undefined);
    readyAt ??= probe?.ready ? probe.at : undefined;
    if (readyAt !== undefined && probe?.button) break;
    if (Date.now() > deadline) throw new Error("the sign-in screen did not appear within 30 s");
  }
  const paintedAt = await shell.session.executeAsync<number>(paintedScript);
  await new Promise((r) => setTimeout(r, 500));
  const tree = shell.processes().flatMap((pid) => processTree(pid));
  return {
    readyMs: readyAt - shell.launchedAt,
    paintedMs: paintedAt - shell.launchedAt,
    residentMb: residentBytes([...new Set(tree)]) / 2 ** 20,
  };
}

const noWait = { waitForLoad: false, capabilities: { pageLoadStrategy: "none" } } as const;

async function productStartup(): Promise<Startup> {
  const shell = await launchShell({ ...noWait, binary: shellBinary });
  try {
    return await timeStartup(shell);
  } finally {
    await shell.close();
  }
}

let server: StaticServer;

// The page's paint and memory grow with the view, so MiniBrowser gets the console's 1280 × 832.
async function matchConsoleViewSize(shell: RunningShell) {
  const [width, height] = await shell.session.execute<[number, number]>("return [innerWidth, innerHeight]");
  const rect = await shell.session.windowRect();
  await shell.session.setWindowRect({ width: rect.width + 1280 - width, height: rect.height + 832 - height });
}

async function miniBrowserStartup(): Promise<Startup> {
  const shell = await launchShell({ ...noWait, binary: miniBrowser, args: [] });
  try {
    await matchConsoleViewSize(shell);
    await shell.session.navigate(`${server.origin}/index.html`);
    return await timeStartup(shell);
  } finally {
    await shell.close();
  }
}

beforeAll(async () => {
  for (const needed of [shellBinary, miniBrowser, resolve(dist, "index.html")]) {
    if (!existsSync(needed)) throw new Error(`${needed} is missing: run npm run bench:shell, which builds it`);
  }
  server = await serveFolder(dist, contentSecurityPolicy(dist), {
    extra: { "/bridge-stand-in.js": { type: "text/javascript", body: bridgeStandIn } },
    // A classic script runs before the page's module scripts, as the shell's injected bridge does.
    rewriteHtml: (html) => html.replace("<head>", '<head><script src="/bridge-stand-in.js"></script>'),
  });
});
afterAll(async () => {
  await server?.close();
});

it(`starts up: the console and MiniBrowser on the same page, ${rounds} rounds each`, async () => {
  // One warm-up each (page cache, shader cache), then alternating rounds so drift hits both.
  await productStartup();
  await miniBrowserStartup();
  const product: Startup[] = [];
  const baseline: Startup[] = [];
  for (let round = 0; round < rounds; round++) {
    product.push(await productStartup());
    baseline.push(await miniBrowserStartup());
  }
  const of = (runs: Startup[], key: keyof Startup, what: string) =>
    median(measured(runs.map((run) => run[key]), what));
  console.log(
    comparisonTable(`Start-up, medians of ${rounds} (${shellBinary})`, "MiniBrowser", [
      { what: 'launch to data-boot "ready"', unit: "ms", compare: "ratio", goal: "≤ 1.00×",
        product: of(product, "readyMs", "ready"), baseline: of(baseline, "readyMs", "ready") },
      { what: "launch to sign-in button painted", unit: "ms", compare: "ratio", goal: "≤ 1.00×",
        product: of(product, "paintedMs", "paint"), baseline: of(baseline, "paintedMs", "paint") },
      { what: "resident memory, process tree", unit: "MB", compare: "difference", goal: "≤ +30 MB",
        product: of(product, "residentMb", "memory"), baseline: of(baseline, "residentMb", "memory") },
    ]),
  );
}, 600_000);
