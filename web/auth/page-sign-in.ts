// The page's one sign-in bridge and the wiring AppProvider uses outside tests.

import { createAppQueryClient } from "../api/app-query-client.ts";
import { bridgeInvoker } from "../api/command-invoker.ts";
import { DashboardApiClient } from "../api/dashboard-api-client.ts";
import { diagnosticsInterceptor } from "../api/diagnostics-interceptor.ts";
import { apiEnvironment, apiOriginRouter } from "../api/environment.ts";
import { tokenStore } from "../api/page-clients.ts";
import type { AppSessionOptions } from "./app-session.ts";
import { shellDeepLinks } from "./deep-link-source.ts";
import { SignInBridge } from "./sign-in-bridge.ts";

export const signInBridge = new SignInBridge({
  invoke: bridgeInvoker,
  tokens: tokenStore,
  authConfig: apiEnvironment.authConfig,
});

/** The facade for the current session; it asks the token store for each request's token. */
export function createDashboardApiClient(): DashboardApiClient {
  return new DashboardApiClient({
    router: apiOriginRouter,
    tokens: tokenStore,
    fetch: (input, init) => globalThis.fetch(input, init),
    interceptors: [diagnosticsInterceptor],
  });
}

export function pageAppSessionOptions(): AppSessionOptions {
  return {
    tokens: tokenStore,
    signIn: signInBridge,
    deepLinks: shellDeepLinks,
    queryClient: createAppQueryClient(),
    createBackend: createDashboardApiClient,
    signInConfigured: apiEnvironment.signInConfigured,
  };
}
