// The Vite config of a test-only page: React and Tailwind, built for the shell's engine into a
// folder of its own, never shipped.
import { fileURLToPath } from "node:url";

import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig, type UserConfig } from "vite";

import { vendorAssets } from "../../web/build/vendor-assets.ts";

const repository = (path: string) => fileURLToPath(new URL(`../../${path}`, import.meta.url));

/** `page` is the page's folder and `outDir` the build folder, both from the repository's root. */
export function testPageConfig(page: string, outDir: string, extra: Pick<UserConfig, "mode" | "logLevel"> = {}): UserConfig {
  return defineConfig({
    root: repository(page),
    base: "./",
    logLevel: "warn",
    ...extra,
    // The vendor folder too: diagrams and sketches load from it by path, as on the shipped page.
    plugins: [react(), tailwindcss(), vendorAssets()],
    build: { outDir: repository(outDir), emptyOutDir: true, target: "safari16", assetsInlineLimit: 0 },
  });
}
