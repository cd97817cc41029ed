import { testPageConfig } from "../../support/test-page-config.ts";

// The session dock's test page: test-only, built beside the product's page and never shipped.
export default testPageConfig("e2e/composer/page", "dist-composer-page", { logLevel: "info" });
