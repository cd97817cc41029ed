import { testPageConfig } from "../../../e2e/support/test-page-config.ts";

// The launch bench's page: the console's test page with the prompt input's baseline beside it.
export default testPageConfig("bench/launch/page", "build/launch-bench-page");
