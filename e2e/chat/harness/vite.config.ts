import { fileURLToPath } from "node:url";

import { defineConfig } from "vite";

// The chat attach harness: a test-only page, built beside the product's page and never shipped.
export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  base: "./",
  build: {
    outDir: fileURLToPath(new URL("../../../dist-chat-harness", import.meta.url)),
    emptyOutDir: true,
    target: "safari16",
  },
});
