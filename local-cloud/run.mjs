// Runs local-cloud/main.ts through Vite's module runner, which reads the TypeScript sources of
// the stand-ins as the tests do, from the repository's root.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { runnerImport } from "vite";

// The object-storage stand-in's SDK warns about this Node version at every start; it runs fine.
process.env.AWS_SDK_JS_NODE_VERSION_SUPPORT_WARNING_DISABLED = "true";
const root = join(dirname(fileURLToPath(import.meta.url)), "..");
process.chdir(root);
const { module } = await runnerImport(join(root, "local-cloud/main.ts"), { root, configFile: false, logLevel: "error" });
const status = await module.main(process.argv.slice(2));
// Whatever the module runner keeps open ends with the run.
process.exit(status);
