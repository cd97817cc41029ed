// What a console URL shows, for tabs: a session, a project's new-session page, or no place.

export type TabPlace =
  | { readonly kind: "session"; readonly projectId: string; readonly sessionId: string }
  | { readonly kind: "composer"; readonly projectId: string; readonly sandboxId?: string; readonly agentId?: string };

/** Fields a new composer tab may carry besides its project. */
export interface ComposerExtras {
  readonly sandboxId?: string;
  readonly agentId?: string;
}

const SESSION_PATH = /^\/projects\/([^/]+)\/runs\/([^/]+)(?:\/terminal)?\/?$/;
const COMPOSER_PATH = /^\/projects\/([^/]+)\/?$/;

function splitUrl(url: string): { path: string; query: URLSearchParams } {
  const withoutFragment = url.split("#", 1)[0] ?? "";
  const mark = withoutFragment.indexOf("?");
  if (mark === -1) return { path: withoutFragment, query: new URLSearchParams() };
  return { path: withoutFragment.slice(0, mark), query: new URLSearchParams(withoutFragment.slice(mark + 1)) };
}

/** The place a URL (path with optional query and fragment) shows, or null when it is none. */
export function parsePlace(url: string): TabPlace | null {
  const { path, query } = splitUrl(url);
  const session = SESSION_PATH.exec(path);
  if (session) return { kind: "session", projectId: session[1]!, sessionId: session[2]! };
  const composer = COMPOSER_PATH.exec(path);
  if (!composer) return null;
  const sandboxId = query.get("sandbox") || undefined;
  const agentId = query.get("agent") || undefined;
  return {
    kind: "composer",
    projectId: composer[1]!,
    ...(sandboxId ? { sandboxId } : {}),
    ...(agentId ? { agentId } : {}),
  };
}

/** The canonical URL of a place: no "/terminal", no trailing "/", "sandbox" before "agent". */
export function placeUrl(place: TabPlace): string {
  if (place.kind === "session") return `/projects/${place.projectId}/runs/${place.sessionId}`;
  const query = new URLSearchParams();
  if (place.sandboxId) query.set("sandbox", place.sandboxId);
  if (place.agentId) query.set("agent", place.agentId);
  const text = query.toString();
  return `/projects/${place.projectId}${text ? `?${text}` : ""}`;
}

/** The canonical form of a URL that names a place, else null. */
export function canonicalUrl(url: string): string | null {
  const place = parsePlace(url);
  return place ? placeUrl(place) : null;
}

export function composerUrl(projectId: string, extras: ComposerExtras = {}): string {
  return placeUrl({ kind: "composer", projectId, ...extras });
}
