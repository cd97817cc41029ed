// What the rest of the page uses of the request path. The page's single instances (its
// environment, token store and facade wiring) are imported from their own modules, so that a type
// import here never builds them.
export {
  accessTokenOrganization,
  asStoredAuthSession,
  type AuthConfig,
  type StoredAuthSession,
} from "./session/auth-session.ts";
export { RefreshRejectedError } from "./session/refresh-rejected-error.ts";
export { SESSION_SECRET_KEY, SessionSecretStorage } from "./session/session-secret-storage.ts";
export { SessionTokenStore, type RefreshOutcome, type SessionRefresherPort } from "./session/session-token-store.ts";
export type { Environment } from "./origins/api-environment.ts";
export { bridgeInvoker, type CommandInvoker } from "./transport/command-invoker.ts";
export { createAppQueryClient, followSessionForQueries } from "./facade/app-query-client.ts";
export type { DashboardApiClient } from "./facade/dashboard-api-client.ts";
