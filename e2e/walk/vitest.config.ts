import { defineConfig } from "vitest/config";

// The walk runs on its own step, one engine a process, so the two engines can run side by side.
export default defineConfig({
  test: {
    root: ".",
    include: ["e2e/walk/*.walk.test.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});
