import { testPageConfig } from "../../support/test-page-config.ts";

// A test-only page for the composer's selectors, wired to the real session controller.
export default testPageConfig("e2e/selectors/page", "build/selectors-page");
