import { fileURLToPath } from "node:url";

import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The changes review's test page: a test-only build of its own, since the diff renderer's many
// grammar chunks would make the gallery's policy header too long for its tests.
export default defineConfig({
  root: here("."),
  base: "./",
  plugins: [react(), tailwindcss()],
  build: {
    outDir: here("../../dist-changes"),
    emptyOutDir: true,
    target: "safari16",
    assetsInlineLimit: 0,
    rollupOptions: { input: { changes: here("changes.html") } },
  },
});
