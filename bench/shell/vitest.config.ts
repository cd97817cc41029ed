import { defineConfig } from "vitest/config";

// The shell's benchmarks: measured runs that print their figures, inside a desktop session, one
// file at a time (scripts/bench-shell).
export default defineConfig({
  test: {
    root: ".",
    include: ["bench/shell/**/*.shell-bench.ts"],
    environment: "node",
    fileParallelism: false,
    hookTimeout: 120_000,
    testTimeout: 600_000,
  },
});
