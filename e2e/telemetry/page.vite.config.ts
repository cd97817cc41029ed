import { fileURLToPath } from "node:url";

import { mergeConfig } from "vite";

import sidebarPage from "../sidebar/page/vite.config.ts";

// The sidebar's test page built with both telemetry keys: the outside SDKs load and send to
// the loopback collectors (their hosts mapped onto 127.0.0.1 by the test).
export default mergeConfig(sidebarPage, {
  envDir: fileURLToPath(new URL("./keys", import.meta.url)),
  define: { "import.meta.env.MZX_CRASH_SDK": JSON.stringify("on"), "import.meta.env.MZX_ANALYTICS_SDK": JSON.stringify("on") },
  build: { outDir: fileURLToPath(new URL("../../build/telemetry-page", import.meta.url)) },
});
