import { fileURLToPath } from "node:url";

import { defineConfig } from "vite";

// The diagnostics probe: a test-only page, built beside the product's page and never shipped.
export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  base: "/",
  build: {
    outDir: fileURLToPath(new URL("../../../dist-diagnostics-probe", import.meta.url)),
    emptyOutDir: true,
    target: "safari16",
    assetsInlineLimit: 0,
  },
});
