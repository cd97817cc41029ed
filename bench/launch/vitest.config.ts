import { defineConfig } from "vitest/config";

// The launch page's benchmarks in headless Chromium against the control-plane stand-in.
export default defineConfig({
  test: {
    root: ".",
    environment: "node",
    include: ["bench/launch/**/*.chromium-bench.ts"],
    fileParallelism: false,
  },
});
