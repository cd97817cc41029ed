import { defineConfig } from "vitest/config";

// The terminal's benchmarks, in headless Chromium and in Node: measured runs that print their figures.
export default defineConfig({
  test: {
    root: ".",
    include: ["bench/terminal/**/*.chromium-bench.ts", "bench/terminal/**/*.node-bench.ts"],
    environment: "node",
    fileParallelism: false,
    hookTimeout: 120_000,
    testTimeout: 900_000,
  },
});
