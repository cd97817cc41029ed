import { testPageConfig } from "../../../e2e/support/test-page-config.ts";

// The bare streaming page, built for production like the shipped page.
export default testPageConfig("bench/transcript/bare-stream-page", "build/bare-stream-page", { mode: "production" });
