export const LOOPBACK_HOSTS: ReadonlySet<string> = new Set(["localhost", "127.0.0.1", "[::1]", "::1"]);

export interface AttachUrlBinding {
  readonly runId: string;
  readonly attachSessionId: string;
}

export type AttachUrlCheck = { readonly ok: true; readonly url: string } | { readonly ok: false; readonly reason: string };

/**
 * Checks an attach URL from the control plane before a socket is opened to it: secure
 * transport only (plain ws to loopback when allowed), no credentials or fragment, and no
 * query beyond the binding's own ids.
 */
export function checkAttachUrl(raw: string, binding: AttachUrlBinding, allowInsecureLocalhost: boolean): AttachUrlCheck {
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    return { ok: false, reason: "attach URL does not parse" };
  }
  if (url.username || url.password || url.hash || raw.includes("#")) {
    return { ok: false, reason: "attach URL contains forbidden credentials" };
  }
  const secure = url.protocol === "wss:";
  const loopback = url.protocol === "ws:" && allowInsecureLocalhost && LOOPBACK_HOSTS.has(url.hostname);
  if (!secure && !loopback) return { ok: false, reason: "attach URL must use WSS" };
  for (const [name, value] of url.searchParams) {
    const expected = name === "run_id" ? binding.runId : name === "attach_session_id" ? binding.attachSessionId : undefined;
    if (expected === undefined || value !== expected) {
      return { ok: false, reason: "attach URL contains an unexpected query parameter" };
    }
  }
  return { ok: true, url: url.toString() };
}

const EXPIRY_LEAD_MS = 60_000;

/** How long until a credential should be replaced: a minute before it expires, never negative. */
export function attachExpiryDelay(expiresAt: string | undefined, now: number): number | undefined {
  if (!expiresAt) return undefined;
  const instant = Date.parse(expiresAt);
  if (!Number.isFinite(instant)) return undefined;
  return Math.max(0, instant - now - EXPIRY_LEAD_MS);
}
