import { defineConfig } from "vitest/config";

// The diagnostics benchmarks (`vitest bench`) and their CI gate (`vitest run`): one file at a
// time so they do not compete for the cores.
export default defineConfig({
  test: {
    root: ".",
    environment: "node",
    include: ["bench/diagnostics/**/*.gate.ts"],
    fileParallelism: false,
    // The gates collect before each timed call, so a collection falls on no case's time.
    execArgv: ["--expose-gc"],
    testTimeout: 120_000,
    benchmark: { include: ["bench/diagnostics/**/*.bench.ts"] },
  },
});
