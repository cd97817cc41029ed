import { fileURLToPath } from "node:url";

import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The attach harness pages (chat and terminal): test-only, built beside the product's page and
// never shipped.
export default defineConfig({
  root: here("."),
  base: "./",
  plugins: [react(), tailwindcss()],
  build: {
    outDir: here("../../../dist-chat-harness"),
    emptyOutDir: true,
    target: "safari16",
    assetsInlineLimit: 0,
    rollupOptions: { input: { index: here("index.html"), terminal: here("terminal.html") } },
  },
});
