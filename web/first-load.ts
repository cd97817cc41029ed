import { mkdirSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";

import type { Plugin } from "vite";

// Records which output files the first load fetches, so CI can hold their compressed size to the
// page's budget. The first load is every entry chunk with its static imports and their styles,
// plus whatever the entry itself imports on demand (the boot's App and styles): route code loads
// on demand from App, and so does anything heavy below it. Fonts are left out: the engine fetches
// them only once text needs them.
export function firstLoadReport(reportPath: string): Plugin {
  // Read before the build drops its style-only chunks (their styles are then preloaded by the
  // importer), written once the bundle is final.
  let files = new Set<string>();
  return {
    name: "mzx-first-load-report",
    apply: "build",
    generateBundle(_options, bundle) {
      files = new Set<string>();
      const visit = (fileName: string) => {
        const chunk = bundle[fileName];
        if (files.has(fileName) || !chunk) return;
        files.add(fileName);
        if (chunk.type !== "chunk") return;
        for (const css of chunk.viteMetadata?.importedCss ?? []) files.add(css);
        for (const imported of chunk.imports) visit(imported);
      };
      const entries = Object.values(bundle).filter((output) => output.type === "chunk" && output.isEntry);
      for (const entry of entries) {
        visit(entry.fileName);
        if (entry.type === "chunk") for (const imported of entry.dynamicImports) visit(imported);
      }
    },
    writeBundle(_options, bundle) {
      const written = [...files].filter((file) => file in bundle).sort();
      mkdirSync(dirname(reportPath), { recursive: true });
      writeFileSync(reportPath, `${JSON.stringify({ files: written }, null, 2)}\n`);
    },
  };
}
