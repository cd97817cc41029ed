import { defineConfig } from "vitest/config";

// The shell's benchmarks: run inside a desktop session, one file at a time.
export default defineConfig({
  test: {
    root: ".",
    environment: "node",
    fileParallelism: false,
    hookTimeout: 120_000,
    benchmark: { include: ["bench/shell/**/*.bench.ts"] },
  },
});
