import { testPageConfig } from "../../support/test-page-config.ts";

// A test-only page that mounts the real console routes against the control-plane stand-in.
export default testPageConfig("e2e/sidebar/page", "build/sidebar-page");
