// Builds a test-only page only when what goes into it changed: the suites that serve the same
// page run one after another, and each used to build it again.
import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

import { build, resolveConfig } from "vite";

// Whatever a test page can import from: a change anywhere here builds it again.
const INPUTS = ["web", "e2e", "testing", "config", "package.json", "package-lock.json"];
// Inside the build folder, so any other build of that folder (which empties it) drops it too.
const STAMP = ".page-inputs";

function fingerprint(): string {
  const hash = createHash("sha256");
  const visit = (path: string) => {
    const stat = statSync(path, { bigint: true });
    if (!stat.isDirectory()) {
      hash.update(`${path}\0${stat.size}\0${stat.mtimeNs}\n`);
      return;
    }
    for (const entry of readdirSync(path).sort()) if (entry !== "node_modules") visit(join(path, entry));
  };
  for (const input of INPUTS) if (existsSync(input)) visit(input);
  return hash.digest("hex");
}

/** Builds the page of `configFile` (from the repository's root) unless its folder holds this very build. */
export async function buildTestPage(configFile: string): Promise<void> {
  const file = resolve(configFile);
  const config = await resolveConfig({ configFile: file, logLevel: "warn" }, "build");
  const stamp = join(resolve(config.root, config.build.outDir), STAMP);
  const inputs = `${file}\n${fingerprint()}`;
  if (existsSync(stamp) && readFileSync(stamp, "utf8") === inputs) return;
  await build({ configFile: file, logLevel: "warn" });
  writeFileSync(stamp, inputs);
}
