import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

import { vendorAssets } from "./build/vendor-assets.ts";
import { firstLoadReport } from "./first-load.ts";

const root = fileURLToPath(new URL(".", import.meta.url));
const deployment = JSON.parse(
  readFileSync(new URL("../config/deployment.json", import.meta.url), "utf8"),
) as Record<string, unknown>;

export default defineConfig({
  root,
  base: "/",
  plugins: [
    react(),
    tailwindcss(),
    vendorAssets(),
    firstLoadReport(fileURLToPath(new URL("../build/first-load.json", import.meta.url))),
  ],
  // The deployment values shared with the native build, readable as import.meta.env.MZX_DEPLOYMENT.
  define: { "import.meta.env.MZX_DEPLOYMENT": JSON.stringify(deployment) },
  build: {
    outDir: fileURLToPath(new URL("../dist", import.meta.url)),
    emptyOutDir: true,
    target: "safari16",
    assetsInlineLimit: 0,
    // The page's budget is 600 KB brotli for the first load; no one chunk may come near it
    // even before compression.
    chunkSizeWarningLimit: 600,
  },
  server: { host: "127.0.0.1", port: 1430, strictPort: true },
});
