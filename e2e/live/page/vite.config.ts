import { testPageConfig } from "../../support/test-page-config.ts";

// A test-only page that drives notifications, presence and the attention mark by hand; Chromium
// loads it, and mzx-live-shell embeds it.
export default testPageConfig("e2e/live/page", "dist-live-page");
