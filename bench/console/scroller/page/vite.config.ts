import { testPageConfig } from "../../../../e2e/support/test-page-config.ts";

// The scroller benchmarks' page: the rows, the scroller and search over generated sessions.
export default testPageConfig("bench/console/scroller/page", "build/scroller-bench-page", { mode: "production" });
