import { defineConfig } from "vitest/config";

// The long-session benchmarks in headless Chromium and the real shell: measured runs that print
// their figures (the shell's inside a desktop session).
export default defineConfig({
  test: {
    root: ".",
    include: ["bench/transcript/**/*.{chromium,shell}-bench.ts"],
    environment: "node",
    fileParallelism: false,
    hookTimeout: 180_000,
    testTimeout: 900_000,
  },
});
