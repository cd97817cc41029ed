import { DashboardApiClient } from "./dashboard-api-client.ts";
import { diagnosticsInterceptor } from "../transport/diagnostics-interceptor.ts";
import { apiOriginRouter } from "../origins/environment.ts";
import { primaryApiClients, tokenStore } from "../transport/page-clients.ts";
import { createPrimaryOperations } from "./primary-operations.ts";

// The page's own wiring of the facade and the module-level operations.

/** Made by the provider whenever the stored access token changes. */
export function createPageDashboardApiClient(): DashboardApiClient {
  return new DashboardApiClient({
    router: apiOriginRouter,
    tokens: tokenStore,
    interceptors: [diagnosticsInterceptor],
  });
}

export const primaryOperations = createPrimaryOperations(primaryApiClients);
