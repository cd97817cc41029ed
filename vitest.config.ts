import { defineConfig, mergeConfig } from "vitest/config";

import viteConfig from "./web/vite.config.ts";

export default mergeConfig(
  viteConfig,
  defineConfig({
    root: ".",
    test: {
      // Some cases build megabytes of data or load the whole page module; a busy 2-core machine
      // needs more than the default 5 s for them.
      testTimeout: 20_000,
      projects: [
        {
          extends: true,
          test: {
            name: "web",
            root: ".",
            include: ["web/**/*.test.{ts,tsx}"],
            exclude: ["web/**/*.isolated.test.{ts,tsx}"],
            environment: "happy-dom",
            // The page's tests share a worker's modules and document: a fresh one per file cost
            // two thirds of the run (each file imported the page's modules and built a document).
            isolate: false,
            setupFiles: ["web/testing/shared-worker-setup.ts"],
          },
        },
        {
          extends: true,
          test: {
            // Files that replace a module (vi.mock), or load lazy routes that may still be loading
            // when the file ends, need modules of their own.
            name: "web-isolated",
            root: ".",
            include: ["web/**/*.isolated.test.{ts,tsx}"],
            environment: "happy-dom",
          },
        },
        {
          extends: true,
          test: {
            name: "node",
            root: ".",
            include: ["testing/**/*.test.ts", "proto/**/*.test.ts", "scripts/**/*.test.ts", "local-cloud/**/*.test.ts"],
            environment: "node",
          },
        },
      ],
    },
  }),
);
