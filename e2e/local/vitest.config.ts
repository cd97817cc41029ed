import { defineConfig } from "vitest/config";

// `scripts/run-console --local` end to end, on its own step after the local build.
export default defineConfig({
  test: {
    root: ".",
    include: ["e2e/local/*.local.test.ts"],
    environment: "node",
    fileParallelism: false,
    // A test is whole runs of the local cloud and the console: a 2-core machine takes a minute or two.
    testTimeout: 300_000,
    hookTimeout: 60_000,
    expect: { poll: { timeout: 10_000 } },
  },
});
