import { defineConfig } from "vitest/config";

// The scroller's benchmarks in headless Chromium: measured runs that print their figures.
export default defineConfig({
  test: {
    root: ".",
    include: ["bench/console/scroller/**/*.chromium-bench.ts"],
    environment: "node",
    fileParallelism: false,
    hookTimeout: 120_000,
    testTimeout: 900_000,
  },
});
