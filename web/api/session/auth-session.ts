import { knownSecrets } from "../../frame/known-secrets.ts";

/** The sign-in configuration handed to the native sign-in commands. */
export interface AuthConfig {
  readonly clientId: string;
  readonly authUrl?: string;
}

/** The signed-in session as the native sign-in answers it and the secret store keeps it. */
export interface StoredAuthSession {
  readonly accessToken: string;
  readonly refreshToken?: string;
  /** Seconds since 1970. */
  readonly issuedAt: number;
  /** The access token's expiry, seconds since 1970. */
  readonly expiresAt?: number;
}

/** Refresh this long before the access token expires. */
export const EXPIRY_WINDOW_SECONDS = 60;

/** A value from the native side or storage is a session when it carries a non-empty access token. */
export function asStoredAuthSession(value: unknown): StoredAuthSession | null {
  if (typeof value !== "object" || value === null) return null;
  const accessToken = (value as { accessToken?: unknown }).accessToken;
  if (typeof accessToken !== "string" || accessToken === "") return null;
  return value as StoredAuthSession;
}

/**
 * Tells the console forwarder and the diagnostics scrubber the tokens a session value carries, so
 * they are replaced by value wherever they turn up. A value that is no session gives nothing.
 */
export function registerSessionSecrets(value: unknown): void {
  if (typeof value !== "object" || value === null) return;
  const { accessToken, refreshToken } = value as { accessToken?: unknown; refreshToken?: unknown };
  knownSecrets.register(accessToken, refreshToken);
}

export function isSessionExpiring(session: StoredAuthSession, nowMs: number): boolean {
  const { expiresAt } = session;
  return typeof expiresAt === "number" && expiresAt <= nowMs / 1000 + EXPIRY_WINDOW_SECONDS;
}

/** The `org_id` claim of an access token; the token is read, never verified. */
export function accessTokenOrganization(accessToken: string): string | null {
  try {
    const payload = accessToken.split(".")[1];
    if (payload === undefined) return null;
    const base64 = payload.replace(/-/g, "+").replace(/_/g, "/");
    const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
    const claims: unknown = JSON.parse(new TextDecoder().decode(bytes));
    const organization = (claims as { org_id?: unknown } | null)?.org_id;
    return typeof organization === "string" ? organization : null;
  } catch {
    return null;
  }
}
