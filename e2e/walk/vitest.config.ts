import { defineConfig } from "vitest/config";

// The walk runs on its own step, one engine a process, so the two engines can run side by side.
export default defineConfig({
  test: {
    root: ".",
    include: ["e2e/walk/*.walk.test.ts"],
    environment: "node",
    fileParallelism: false,
    // A step is a user's whole errand, relaunches among it: a 2-core machine takes a minute for some.
    testTimeout: 180_000,
    hookTimeout: 120_000,
    // A poll ends as soon as it holds; a loaded machine can take more than the default second.
    expect: { poll: { timeout: 10_000 } },
  },
});
