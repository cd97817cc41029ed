// The page's one sign-in bridge and the wiring AppProvider uses outside tests.

import { bridgeInvoker, createAppQueryClient } from "../api/index.ts";
import { apiEnvironment } from "../api/origins/environment.ts";
import { tokenStore } from "../api/transport/page-clients.ts";
import { createPageDashboardApiClient } from "../api/facade/page-facade.ts";
import type { AppSessionOptions } from "./app-session.ts";
import { shellDeepLinks } from "./deep-link-source.ts";
import { SignInBridge } from "./sign-in-bridge.ts";

export const signInBridge = new SignInBridge({
  invoke: bridgeInvoker,
  tokens: tokenStore,
  authConfig: apiEnvironment.authConfig,
});

export function pageAppSessionOptions(): AppSessionOptions {
  return {
    tokens: tokenStore,
    signIn: signInBridge,
    deepLinks: shellDeepLinks,
    queryClient: createAppQueryClient(),
    createBackend: createPageDashboardApiClient,
    signInConfigured: apiEnvironment.signInConfigured,
  };
}
