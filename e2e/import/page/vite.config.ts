import { testPageConfig } from "../../support/test-page-config.ts";

// A test-only page that mounts the import dialog and an attachment gallery with scripted services.
export default testPageConfig("e2e/import/page", "build/import-page");
