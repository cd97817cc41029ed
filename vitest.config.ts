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
            environment: "happy-dom",
          },
        },
        {
          extends: true,
          test: {
            name: "node",
            root: ".",
            include: ["testing/**/*.test.ts", "proto/**/*.test.ts", "scripts/**/*.test.ts"],
            environment: "node",
          },
        },
      ],
    },
  }),
);
