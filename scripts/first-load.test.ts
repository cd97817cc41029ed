import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { fileURLToPath } from "node:url";

import { build } from "vite";
import { describe, expect, it } from "vitest";

import { firstLoadReport } from "../web/first-load.ts";

describe("first-load report", () => {
  it("counts the entry, its static imports, what the boot loads on demand and their styles, not what loads later", async () => {
    const out = mkdtempSync(join(tmpdir(), "first-load-"));
    const report = join(out, "report.json");
    await build({
      root: fileURLToPath(new URL("fixtures/first-load/", import.meta.url)),
      configFile: false,
      logLevel: "silent",
      plugins: [firstLoadReport(report)],
      build: { outDir: join(out, "dist"), minify: false },
    });
    const files = (JSON.parse(readFileSync(report, "utf8")) as { files: string[] }).files;
    const names = files.map((file) => basename(file).replace(/-[\w-]{8}\./, "."));
    expect(names.sort()).toEqual(["app.css", "app.js", "index.js", "styles.css"]);
  });
});
