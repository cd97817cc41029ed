// Which link targets agent markdown may carry. A rejected target answers "" and renders as text.

const KEPT_SCHEMES = new Set(["http:", "https:", "mailto:"]);
const SANDBOX_RUN_PATH = /^\/workspace\/runs\/[^/]+\//;

/** The kept target, or "" when the link must not be followed. */
export function sanitizeLink(raw: string | null | undefined): string {
  const href = (raw ?? "").trim();
  if (!href) return "";
  if (href.startsWith("#") || href.startsWith("./") || href.startsWith("../")) return href;
  // "//host" and "/\host" are read as another origin by URL parsers; only a true path stays.
  if (href.startsWith("/")) return href[1] === "/" || href[1] === "\\" ? "" : href;
  if (!/^[a-z][a-z0-9+.-]*:/i.test(href)) return "";
  let url: URL;
  try {
    url = new URL(href);
  } catch {
    return "";
  }
  return KEPT_SCHEMES.has(url.protocol) ? href : "";
}

/** A path inside a run's sandbox: meaningless on this machine, shown as text. */
export function isSandboxPath(href: string): boolean {
  return SANDBOX_RUN_PATH.test(href);
}
