import { testPageConfig } from "../../support/test-page-config.ts";

// A test-only page that drives notifications, presence and the attention mark by hand.
export default testPageConfig("e2e/live/page", "build/live-page");
