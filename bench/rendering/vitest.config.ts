import { defineConfig } from "vitest/config";

// The rendering benchmarks, each printing its figures beside its baseline's from the same run: the
// code block in Node, the markdown stream in headless Chromium (on the built rendering page).
export default defineConfig({
  test: {
    root: ".",
    environment: "node",
    include: ["bench/rendering/**/*.node-bench.ts", "bench/rendering/**/*.chromium-bench.ts"],
    fileParallelism: false,
  },
});
