// The deep links the shell delivers: the sign-in callback and links into the console.

export type DeepLink =
  | { readonly kind: "signInCallback"; readonly code: string; readonly state: string }
  | { readonly kind: "route"; readonly path: string };

/** Every build's scheme starts with this; staging and development builds add a suffix. */
export const DEEP_LINK_SCHEME_PREFIX = "mirtolex-console";

const ID_PATTERN = /^[A-Za-z0-9._-]{1,128}$/;

function isId(segment: string | undefined): segment is string {
  return segment !== undefined && ID_PATTERN.test(segment);
}

function callback(url: URL, segments: readonly string[]): DeepLink | null {
  if (segments.length !== 1 || segments[0] !== "callback") return null;
  const code = url.searchParams.get("code")?.trim() ?? "";
  const state = url.searchParams.get("state")?.trim() ?? "";
  if (code === "" || state === "") return null;
  return { kind: "signInCallback", code, state };
}

function projectRoute(url: URL, segments: readonly string[]): DeepLink | null {
  // A link into the console carries its whole meaning in the path.
  if (url.search !== "" || url.hash !== "") return null;
  const [projectId, runs, runId, terminal, ...rest] = segments;
  if (!isId(projectId) || rest.length > 0) return null;
  const project = `/projects/${projectId}`;
  if (runs === undefined) return { kind: "route", path: project };
  if (runs !== "runs" || !isId(runId)) return null;
  const run = `${project}/runs/${runId}`;
  if (terminal === undefined) return { kind: "route", path: run };
  return terminal === "terminal" ? { kind: "route", path: `${run}/terminal` } : null;
}

const DOT_SEGMENT = /^(?:\.|%2e){1,2}$/i;

/** Whether the path of a URL text, as written, holds "." or ".." (percent-encoded too). */
function hasDotSegment(text: string): boolean {
  const afterScheme = text.slice(text.indexOf(":") + 1);
  const withoutAuthority = afterScheme.startsWith("//") ? afterScheme.replace(/^\/\/[^/?#]*/, "") : afterScheme;
  const path = withoutAuthority.split(/[?#]/, 1)[0] ?? "";
  return path.split("/").some((segment) => DOT_SEGMENT.test(segment));
}

/** Reads one URL text; anything that is not one of the console's links gives null. */
export function parseDeepLink(text: string): DeepLink | null {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (!url.protocol.startsWith(DEEP_LINK_SCHEME_PREFIX)) return null;
  if (url.username !== "" || url.password !== "") return null;
  // The URL parser resolves dot segments away, so they are looked for in the text itself.
  if (hasDotSegment(text)) return null;
  const segments = url.pathname.split("/").filter((segment) => segment !== "");
  switch (url.host) {
    case "auth":
      return callback(url, segments);
    case "projects":
      return projectRoute(url, segments);
    default:
      return null;
  }
}

/** The first link of a delivered list that the console understands. */
export function firstDeepLink(urls: readonly unknown[]): DeepLink | null {
  for (const text of urls) {
    if (typeof text !== "string") continue;
    const link = parseDeepLink(text);
    if (link) return link;
  }
  return null;
}
