import { testPageConfig } from "../../../e2e/support/test-page-config.ts";

// The command output benchmark's page, built for production like the shipped page.
export default testPageConfig("bench/console/command-output-page", "build/command-output-bench-page", { mode: "production" });
