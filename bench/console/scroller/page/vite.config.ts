import { fileURLToPath } from "node:url";

import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

// The scroller benchmarks' page: the rows, the scroller and search over generated sessions.
export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  base: "./",
  logLevel: "warn",
  mode: "production",
  plugins: [react(), tailwindcss()],
  build: {
    outDir: fileURLToPath(new URL("../../../../build/scroller-bench-page", import.meta.url)),
    emptyOutDir: true,
    target: "safari16",
    assetsInlineLimit: 0,
  },
});
