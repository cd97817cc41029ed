import { defineConfig } from "vitest/config";

// The updater's benchmarks: a 200 MB package, one file at a time.
export default defineConfig({
  test: {
    root: ".",
    environment: "node",
    fileParallelism: false,
    hookTimeout: 300_000,
    benchmark: { include: ["bench/updater/**/*.bench.ts"] },
  },
});
