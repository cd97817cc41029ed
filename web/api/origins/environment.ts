import { joinWebConsoleUrl, resolveApiEnvironment } from "./api-environment.ts";
import { ApiOriginRouter } from "./api-origin-router.ts";
import deploymentValues from "../../../config/deployment.json";
import { readBuildSettings, type Deployment } from "./build-settings.ts";

// Computed once when the entry module loads; nothing here changes while the page runs.

// Imported rather than read from import.meta.env.MZX_DEPLOYMENT: Vitest turns env values into text.
const deployment: Deployment = deploymentValues;

export const buildSettings = readBuildSettings(import.meta.env, deployment);

export const apiEnvironment = resolveApiEnvironment(buildSettings, deployment);

/** The page's one router; an override that is not an https URL fails the module load. */
export const apiOriginRouter = new ApiOriginRouter({
  primaryOrigin: apiEnvironment.origins.primary,
  regionalOrigins: apiEnvironment.origins.regional,
  allowInsecureLocalhost: false,
});

/** A link into the web console of this build's environment, for `open_external_url`. */
export function webConsoleUrl(path: string): string {
  return joinWebConsoleUrl(apiEnvironment.webConsoleOrigin, path);
}
