import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig, loadEnv } from "vite";

import { readBuildSettings, type Deployment } from "./api/origins/build-settings.ts";

import { vendorAssets } from "./build/vendor-assets.ts";
import { firstLoadReport } from "./first-load.ts";

const root = fileURLToPath(new URL(".", import.meta.url));
const deployment = JSON.parse(
  readFileSync(new URL("../config/deployment.json", import.meta.url), "utf8"),
) as Record<string, unknown>;

// The outside SDKs are imported only into a build that carries their key, so a build without one
// has no chunk of theirs at all.
const settings = readBuildSettings(loadEnv("production", root, "VITE_"), deployment as unknown as Deployment);
const builtIn = (present: unknown) => JSON.stringify(present ? "on" : "");
const UI_KIT_MODULE = /\/web\/ui\/(components|lib|hooks)\/[^/]+\.tsx?$/;

export default defineConfig({
  root,
  base: "/",
  plugins: [
    react(),
    tailwindcss(),
    vendorAssets(),
    // A second build of the page (with telemetry keys) writes its own report.
    firstLoadReport(process.env.MZX_FIRST_LOAD_REPORT ?? fileURLToPath(new URL("../build/first-load.json", import.meta.url))),
  ],
  // The deployment values shared with the native build, readable as import.meta.env.MZX_DEPLOYMENT.
  define: {
    "import.meta.env.MZX_DEPLOYMENT": JSON.stringify(deployment),
    "import.meta.env.MZX_CRASH_SDK": builtIn(settings.VITE_SENTRY_DSN),
    "import.meta.env.MZX_ANALYTICS_SDK": builtIn(settings.VITE_POSTHOG_PROJECT_TOKEN),
  },
  build: {
    outDir: fileURLToPath(new URL("../dist", import.meta.url)),
    emptyOutDir: true,
    target: "safari16",
    assetsInlineLimit: 0,
    // The page's budget is 320 KiB brotli for the first load; no one chunk may come near 600 KB
    // even before compression.
    chunkSizeWarningLimit: 600,
    // The UI kit's modules only define components, so the kit's parts a first screen does not
    // use stay out of its first load even when imported through the kit's index.
    rolldownOptions: {
      treeshake: { moduleSideEffects: (id: string) => (UI_KIT_MODULE.test(id) ? false : undefined) },
    },
  },
  server: { host: "127.0.0.1", port: 1430, strictPort: true },
});
