import { setDiagnosticsTransport } from "../../diagnostics/diagnostics-transport.ts";
import { createAuthorizedFetch } from "./authorized-fetch.ts";
import { createConnectJsonTransport } from "./connect-json-transport.ts";
import { diagnosticsInterceptor } from "./diagnostics-interceptor.ts";
import { apiEnvironment, apiOriginRouter } from "../origins/environment.ts";
import { createPrimaryApiClients } from "./primary-api-clients.ts";
import { SessionRefresher } from "../session/session-refresher.ts";
import { SessionSecretStorage } from "../session/session-secret-storage.ts";
import { DEFAULT_REFRESH_TIMEOUT_MS, SessionTokenStore } from "../session/session-token-store.ts";

// The page's one token store and request path, made once when the application module loads.

export const tokenStore = new SessionTokenStore({
  store: new SessionSecretStorage(),
  refresher: apiEnvironment.signInConfigured ? new SessionRefresher(apiEnvironment.authConfig) : null,
  refreshTimeoutMs: DEFAULT_REFRESH_TIMEOUT_MS,
});

export const authorizedFetch = createAuthorizedFetch({ tokens: tokenStore });

/** The diagnostics client's own transport: primary origin, no diagnostics interceptor. */
export const diagnosticsTransport = createConnectJsonTransport({
  origin: apiOriginRouter.primary(),
  fetch: authorizedFetch,
});

setDiagnosticsTransport(() => diagnosticsTransport);

/** Module-level clients on the primary origin, carrying the diagnostics interceptor. */
export const primaryApiClients = createPrimaryApiClients({
  origin: apiOriginRouter.primary(),
  fetch: authorizedFetch,
  interceptors: [diagnosticsInterceptor],
});
