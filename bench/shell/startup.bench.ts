// Process start to page load finished, against WebKitGTK's own MiniBrowser loading the same
// bundle from disk. Run: scripts/with-desktop-session npm run bench:shell
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";

import { bench, describe } from "vitest";

import { launchShell, type RunningShell, shellBinary } from "../../e2e/support/shell.ts";

const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const bundleIndex = pathToFileURL(resolve("dist/index.html")).href;

async function waitForLoad(shell: RunningShell) {
  for (;;) {
    const state = await shell.session.execute<string>("return document.readyState").catch(() => "");
    if (state === "complete") return;
    await new Promise((r) => setTimeout(r, 10));
  }
}

describe("process start to page load finished", () => {
  bench(
    "mirtolex-console (embedded bundle)",
    async () => {
      const shell = await launchShell({ binary: shellBinary });
      await shell.close();
    },
    { iterations: 5, time: 0, warmupIterations: 1 },
  );
  bench(
    "MiniBrowser (same bundle from disk)",
    async () => {
      const shell = await launchShell({ binary: miniBrowser, waitForLoad: false, args: [] });
      await shell.session.navigate(bundleIndex);
      await waitForLoad(shell);
      await shell.close();
    },
    { iterations: 5, time: 0, warmupIterations: 1 },
  );
});
