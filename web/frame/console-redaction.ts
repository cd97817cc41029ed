// Redaction of console lines on their way into the native log. The values the page holds as
// secrets go first, whatever their shape; then the rules run in this order over the whole line,
// every match replaced.

import { knownSecrets, type KnownSecrets } from "./known-secrets.ts";

interface RedactionRule {
  name: string;
  pattern: RegExp;
  replace: (match: string, ...groups: Array<string | undefined>) => string;
}

// The nine published token prefixes: the secret key of AI and payment providers; Stripe's
// publishable and restricted keys; GitHub's personal, OAuth, server-to-server and
// user-to-server tokens and its fine-grained personal access token; Slack's tokens by kind.
const PROVIDER_TOKEN_PREFIXES = [
  "sk",
  "pk",
  "rk",
  "ghp",
  "gho",
  "ghs",
  "ghu",
  "github_pat",
  "xox[a-z]",
];

export const CONSOLE_REDACTION_RULES: readonly RedactionRule[] = [
  {
    name: "credential header",
    pattern: /\b(authorization|proxy-authorization|cookie|set-cookie|x-api-key)(["']?\s*[:=]\s*).*/gi,
    replace: (_, name, separator) => `${name}${separator}[redacted]`,
  },
  {
    name: "bearer token",
    pattern: /\bBearer\s+[A-Za-z0-9_.~+/=-]+/gi,
    replace: () => "Bearer [redacted]",
  },
  {
    // A run of scheme characters is taken whole: either it holds the scheme of a URL with a
    // query or fragment (from its first letter on), or nothing in it can start one. So a long
    // run of letters and digits costs one pass.
    name: "URL query and fragment",
    pattern: /[0-9+.-]*([a-z][a-z0-9+.-]*:\/\/[^\s?#"'<>`]+[?#][^\s"'<>`]*)|[a-z0-9+.-]+/gi,
    replace: (match, url) => (url === undefined ? match : match.slice(0, match.search(/[?#]/))),
  },
  {
    name: "token shape",
    pattern: /\beyJ[\w-]{8,}\.[\w-]{8,}\.[\w-]*/g,
    replace: () => "[token]",
  },
  {
    name: "provider token",
    pattern: new RegExp(`\\b(?:${PROVIDER_TOKEN_PREFIXES.join("|")})[-_][\\w-]{16,}`, "g"),
    replace: () => "[token]",
  },
  {
    name: "secret-named value",
    pattern:
      /\b((?:access|refresh|id|session|api|auth)[_-]?(?:token|key)|token|secret|password|passwd)(["']?\s*[:=]\s*["']?)[^\s"',}&]+/gi,
    replace: (_, name, separator) => `${name}${separator}[redacted]`,
  },
  {
    // Each run of address characters is taken whole, so a long run without "@" costs one pass.
    name: "e-mail address",
    pattern: /[\w.%+-]+(@(?:[a-z0-9-]+\.)+[a-z]{2,})?/gi,
    replace: (run, domain) => (domain ? "[email]" : run),
  },
];

export function redactConsoleLine(line: string, secrets: KnownSecrets = knownSecrets): string {
  return CONSOLE_REDACTION_RULES.reduce(
    (text, rule) => text.replace(rule.pattern, rule.replace),
    secrets.redact(line, "[redacted]"),
  );
}
