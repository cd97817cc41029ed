import { testPageConfig } from "../../support/test-page-config.ts";

// A test-only page that mounts the transcript scroller, its rail and search over fixture records.
export default testPageConfig("e2e/scroller/page", "dist-scroller");
