import { defineConfig } from "vitest/config";

// The rendering benchmarks: the code block in Node (`vitest bench`), the markdown stream in
// headless Chromium (`vitest run`, on the built rendering page).
export default defineConfig({
  test: {
    root: ".",
    environment: "node",
    include: ["bench/rendering/**/*.chromium-bench.ts"],
    fileParallelism: false,
    benchmark: { include: ["bench/rendering/**/*.bench.ts"] },
  },
});
