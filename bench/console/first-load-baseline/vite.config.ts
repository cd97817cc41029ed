import { testPageConfig } from "../../../e2e/support/test-page-config.ts";

// The first-load benchmark's baseline page, built for production like the shipped page.
export default testPageConfig("bench/console/first-load-baseline", "build/first-load-baseline-page", { mode: "production" });
