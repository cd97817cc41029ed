import { defineConfig } from "vitest/config";

// The console's benchmarks in headless Chromium (`vitest run`, on the built composer page).
export default defineConfig({
  test: {
    root: ".",
    environment: "node",
    include: ["bench/console/**/*.chromium-bench.ts"],
    fileParallelism: false,
  },
});
