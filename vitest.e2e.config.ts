import { defineConfig } from "vitest/config";

// Tests that drive Chromium or the real shell: one file at a time, generous limits.
export default defineConfig({
  test: {
    root: ".",
    include: ["e2e/**/*.e2e.test.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 120_000,
    // A poll ends as soon as it holds; a loaded machine can take more than the default second.
    expect: { poll: { timeout: 10_000 } },
  },
});
