import { fileURLToPath } from "node:url";

import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

// A test-only page that drives notifications, presence and the attention mark by hand.
export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  base: "./",
  logLevel: "warn",
  plugins: [react(), tailwindcss()],
  build: {
    outDir: fileURLToPath(new URL("../../../build/live-page", import.meta.url)),
    emptyOutDir: true,
    target: "safari16",
    assetsInlineLimit: 0,
  },
});
