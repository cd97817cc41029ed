// The filter every diagnostics text passes before it is stored or sent. Texts reach it before
// they are clipped, so each pattern must stay linear: no nested ambiguous quantifiers, and the
// patterns whose runs could be rescanned from every position start only where a run begins.
// The values the page holds as secrets go first, by value; a marker one pattern wrote is text
// the later ones step over, so no pattern cuts into it and leaves half of it behind.

import { knownSecrets } from "../frame/known-secrets.ts";

export const REDACTED = "[redacted]";
export const EMAIL = "[email]";

type Replacer = (match: string, ...groups: (string | undefined)[]) => string;

export interface ScrubPattern {
  readonly name: string;
  readonly pattern: RegExp;
  readonly replace: string | Replacer;
}

const B64URL = "A-Za-z0-9_\\-";
const MARKER = "\\[redacted\\]";
// A token's run starts where a run of base64url characters starts, so a failing start never
// leads to rescanning the same run from each later position.
const RUN_START = `(?<![${B64URL}])`;

const CREDENTIAL_HEADER: ScrubPattern = {
  name: "credential header",
  pattern:
    /\b(authorization|proxy-authorization|set-cookie|cookie)(["']?[ \t]*[:=][ \t]*)(?:"(?:\\.|[^"\\\r\n])*"|'(?:\\.|[^'\\\r\n])*'|[^\r\n]+)/gi,
  replace: (_match, name, separator) => `${name}${separator}${REDACTED}`,
};

const AUTHORISATION_SCHEME: ScrubPattern = {
  name: "authorisation scheme",
  pattern: /\b(Bearer|Basic|Token)\s+[A-Za-z0-9._~+/=-]{8,}/gi,
  replace: (_match, scheme) => `${scheme} ${REDACTED}`,
};

function tokenShape(name: string, source: string, flags = "g"): ScrubPattern {
  return { name, pattern: new RegExp(source, flags), replace: REDACTED };
}

/** The token shapes, each replaced whole. */
export const TOKEN_SHAPES: readonly ScrubPattern[] = [
  tokenShape(
    "private key block",
    "-----BEGIN [A-Z0-9 ]{0,40}PRIVATE KEY(?: BLOCK)?-----[\\s\\S]*?(?:-----END [A-Z0-9 ]{0,40}PRIVATE KEY(?: BLOCK)?-----|$)",
  ),
  tokenShape("JSON Web Token", `${RUN_START}eyJ[${B64URL}]{5,}\\.eyJ[${B64URL}]{5,}(?:\\.[${B64URL}]*)?`),
  tokenShape("signed token", `${RUN_START}eyJ[${B64URL}]{13,}\\.[${B64URL}]{16,}\\.[${B64URL}]{8,}`),
  tokenShape(
    "OpenAI or Anthropic key",
    `\\bsk-(?:proj-|svcacct-|admin-|ant-(?:api|admin|sid)\\d{2}-|live-|test-)?[${B64URL}]{16,}`,
  ),
  tokenShape("Stripe secret key", "\\b[sr]k_(?:live|test)_[A-Za-z0-9]{10,}"),
  tokenShape("Stripe publishable key", "\\bpk_(?:live|test)_[A-Za-z0-9]{10,}"),
  tokenShape("Stripe webhook secret", "\\bwhsec_[A-Za-z0-9]{10,}"),
  tokenShape("GitHub token", "\\bgh[pousr]_[A-Za-z0-9]{20,}"),
  tokenShape("GitHub fine-grained token", "\\bgithub_pat_[A-Za-z0-9_]{20,}"),
  tokenShape("GitLab token", `\\bglpat-[${B64URL}]{16,}`),
  tokenShape("Slack token", "\\bxox[abeprs]-[A-Za-z0-9-]{10,}"),
  tokenShape("npm token", "\\bnpm_[A-Za-z0-9]{30,}"),
  tokenShape("AWS access key id", "\\b(?:AKIA|ASIA|ABIA|ACCA)[A-Z0-9]{16}\\b"),
  tokenShape("Google API key", `\\bAIza[${B64URL}]{35}(?![${B64URL}])`),
  tokenShape("Google OAuth token", `\\bya29\\.[${B64URL}]{20,}`),
];

const SECRET_NAMES = [
  "(?:x-)?api[-_]?key",
  "access[-_]?token",
  "refresh[-_]?token",
  "id[-_]?token",
  "client[-_]?secret",
  "secret[-_]?key",
  "private[-_]?key",
  "password",
  "passwd",
  "session[-_]?token",
  "auth[-_]?token",
].join("|");

const NAMED_SECRET: ScrubPattern = {
  name: "named secret",
  // A quoted value runs to its closing quote on the same line, spaces and all.
  pattern: new RegExp(
    `(${SECRET_NAMES})(["']?[ \\t]*[:=][ \\t]*)(?:(")(?:\\\\.|[^"\\\\\\r\\n])*|(')(?:\\\\.|[^'\\\\\\r\\n])*|${MARKER}|[^\\s"',;&})\\]]+)`,
    "gi",
  ),
  replace: (_match, name, separator, double, single) => `${name}${separator}${double ?? single ?? ""}${REDACTED}`,
};

const HOME_FOLDER: ScrubPattern = {
  name: "home folder",
  pattern:
    /(?<![\w.~-])(?:\/Users|\/home|[A-Za-z]:[\\/]Users)[\\/](?!Shared(?![^\s\\/]))(?:[^\s\\/]+(?: [^\s\\/]+)*(?=[\\/])|[^\s\\/]+)/g,
  replace: "~",
};

const URL_STOP = "\\s\"'`<>)\\]}|\\\\^{";

function cleanUrl(url: string): string {
  const trailing = /[.,;:!]+$/.exec(url)?.[0] ?? "";
  let body = url.slice(0, url.length - trailing.length);
  const authorityStart = body.indexOf("://") + 3;
  const rest = body.slice(authorityStart);
  const authorityEnd = rest.search(/[/?#]/);
  const authority = authorityEnd === -1 ? rest : rest.slice(0, authorityEnd);
  const at = authority.lastIndexOf("@");
  if (at !== -1) body = body.slice(0, authorityStart) + rest.slice(at + 1);
  const query = body.search(/[?#]/);
  if (query !== -1) body = body.slice(0, query);
  return body + trailing;
}

const URL_PATTERN: ScrubPattern = {
  name: "URL",
  pattern: new RegExp(`(?<![a-z0-9+.-])[a-z][a-z0-9+.-]{1,15}:\\/\\/(?:${MARKER}|[^${URL_STOP}])*`, "gi"),
  replace: (match) => cleanUrl(match),
};

const PATH_CHARS = "A-Za-z0-9_.~%+@:/\\-";
const PATH_QUERY: ScrubPattern = {
  name: "path with query",
  pattern: new RegExp(
    `(?<![${PATH_CHARS}])([A-Za-z0-9_.~%+@:\\-]*\\/[${PATH_CHARS}]*)[?#](?:${MARKER}|[^${URL_STOP},])*`,
    "g",
  ),
  replace: (_match, path) => path ?? "",
};

const EMAIL_PATTERN: ScrubPattern = {
  name: "e-mail address",
  pattern: /(?<![A-Za-z0-9._%+'-])[A-Za-z0-9._%+'-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}/gi,
  replace: EMAIL,
};

/** Patterns 1-8 in the order they run. */
export const SCRUB_PATTERNS: readonly ScrubPattern[] = [
  CREDENTIAL_HEADER,
  AUTHORISATION_SCHEME,
  ...TOKEN_SHAPES,
  NAMED_SECRET,
  HOME_FOLDER,
  URL_PATTERN,
  PATH_QUERY,
  EMAIL_PATTERN,
];

const ROUTE_PATTERNS = SCRUB_PATTERNS.filter((pattern) => pattern !== HOME_FOLDER);

function applyPatterns(text: string, patterns: readonly ScrubPattern[]): string {
  let result = knownSecrets.redact(text, REDACTED);
  for (const { pattern, replace } of patterns) {
    pattern.lastIndex = 0;
    result = typeof replace === "string" ? result.replace(pattern, replace) : result.replace(pattern, replace);
  }
  return result;
}

/** The full form: every pattern, home folders shortened to "~". */
export function scrubText(text: string): string {
  if (!text) return text;
  return applyPatterns(text, SCRUB_PATTERNS);
}

const LEADING_ORIGIN = /^[a-z][a-z0-9+.-]*:\/\/[^/?#]*/i;

/** The form for routes: origin, user information, query and fragment removed; no "~". */
export function scrubRoute(text: string): string {
  if (!text) return text;
  let route = text.replace(LEADING_ORIGIN, "");
  route = route.replace(/^[^/?#@]*@/, "");
  const query = route.search(/[?#]/);
  if (query !== -1) route = route.slice(0, query);
  return applyPatterns(route, ROUTE_PATTERNS);
}

const BUNDLER_PREFIX = /^webpack(?:-internal)?:\/\/(?:[^/]*)\//;
const URL_WITH_AUTHORITY = /^([a-z][a-z0-9+.-]*:\/\/)([^/?#]*)(.*)$/is;

/** The form for a stack frame's file: a URL keeps only its path. */
export function scrubStackFile(location: string): string {
  if (!location) return location;
  let file = location;
  const withAuthority = URL_WITH_AUTHORITY.exec(file);
  if (withAuthority) {
    const [, scheme, authority, rest] = withAuthority;
    const at = authority!.lastIndexOf("@");
    file = scheme! + (at === -1 ? authority : authority!.slice(at + 1)) + rest;
  }
  const query = file.search(/[?#]/);
  if (query !== -1) file = file.slice(0, query);
  file = file.replace(BUNDLER_PREFIX, "");
  const url = URL_WITH_AUTHORITY.exec(file);
  if (url) file = url[3] || "/";
  return scrubText(file);
}
