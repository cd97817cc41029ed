import { fileURLToPath } from "node:url";

import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The session dock's test page: test-only, built beside the product's page and never shipped.
export default defineConfig({
  root: here("."),
  base: "./",
  plugins: [react(), tailwindcss()],
  build: {
    outDir: here("../../../dist-composer-page"),
    emptyOutDir: true,
    target: "safari16",
    assetsInlineLimit: 0,
  },
});
