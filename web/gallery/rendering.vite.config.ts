import { fileURLToPath } from "node:url";

import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

import { vendorAssets } from "../build/vendor-assets.ts";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The rich-rendering test page: a build of its own, with the vendor files the page loads by path.
export default defineConfig({
  root: here("."),
  base: "./",
  plugins: [react(), tailwindcss(), vendorAssets()],
  build: {
    outDir: here("../../dist-rendering"),
    emptyOutDir: true,
    target: "safari16",
    assetsInlineLimit: 0,
    rollupOptions: { input: { rendering: here("rendering.html") } },
  },
});
