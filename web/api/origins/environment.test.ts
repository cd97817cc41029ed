import { describe, expect, it } from "vitest";

import deployment from "../../../config/deployment.json";
import { apiEnvironment, apiOriginRouter, buildSettings, webConsoleUrl } from "./environment.ts";

describe("the page's build environment", () => {
  it("is the shipped production build over the deployment's values", () => {
    expect(apiEnvironment.environment).toBe("production");
    expect(apiOriginRouter.primary()).toBe(`https://us.${deployment.apiDomain}`);
    expect(apiOriginRouter.regional("in", "/x")).toBe(`https://in.${deployment.apiDomain}/x`);
    expect(apiEnvironment.authConfig).toEqual({ clientId: deployment.authClientId, authUrl: deployment.authUrl });
    expect(buildSettings.VITE_APP_VERSION).toBe(deployment.version);
  });

  it("appends paths to the web console origin unchanged", () => {
    expect(webConsoleUrl("/dashboard/billing")).toBe(`${deployment.webConsoleOrigins.production}/dashboard/billing`);
    expect(webConsoleUrl("?tab=1")).toBe(`${deployment.webConsoleOrigins.production}?tab=1`);
  });
});
