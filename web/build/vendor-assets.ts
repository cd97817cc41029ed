// Files the page loads by path rather than through the bundle: Mermaid's ESM build with our loader
// (rendered inside a hidden frame) and Excalidraw's fonts (which it would otherwise fetch from a
// public CDN the policy refuses). Copied into the build's "vendor/" folder.
import { cpSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import type { Plugin } from "vite";

const here = fileURLToPath(new URL(".", import.meta.url));
const packageDir = (name: string) => join(here, "../../node_modules", name);

const withoutMaps = (source: string) => !source.endsWith(".map");

export function copyVendorAssets(outDir: string): void {
  const mermaid = join(packageDir("mermaid"), "dist");
  const mermaidOut = join(outDir, "vendor/mermaid");
  mkdirSync(mermaidOut, { recursive: true });
  cpSync(join(mermaid, "mermaid.esm.min.mjs"), join(mermaidOut, "mermaid.esm.min.mjs"));
  cpSync(join(mermaid, "chunks/mermaid.esm.min"), join(mermaidOut, "chunks/mermaid.esm.min"), { recursive: true, filter: withoutMaps });
  cpSync(join(here, "../vendor/mermaid/loader.mjs"), join(mermaidOut, "loader.mjs"));
  const fonts = join(packageDir("@excalidraw/excalidraw"), "dist/prod/fonts");
  cpSync(fonts, join(outDir, "vendor/excalidraw/fonts"), { recursive: true });
}

export function vendorAssets(): Plugin {
  let outDir = "";
  return {
    name: "mzx-vendor-assets",
    apply: "build",
    configResolved(config) {
      outDir = config.build.outDir;
    },
    writeBundle() {
      copyVendorAssets(outDir);
    },
  };
}
