// The device facts that travel with every batch and report: the shell's platform and OS when
// the page runs inside it, else what the user agent tells.

import type { DeviceFacts } from "./diagnostics-types.ts";

interface BrandVersion {
  brand: string;
  version: string;
}

export interface BrowserEnvironment {
  userAgent: string;
  brands?: readonly BrandVersion[];
  language?: string;
  innerWidth?: number;
  innerHeight?: number;
  timeZone?: string;
}

export interface ShellFacts {
  platform: () => string;
  osVersion: () => string;
}

const BRANDS: readonly [string, string][] = [
  ["Google Chrome", "Chrome"],
  ["Microsoft Edge", "Edge"],
  ["Opera", "Opera"],
  ["Brave", "Brave"],
  ["Chromium", "Chromium"],
];

const USER_AGENT_BROWSERS: readonly [RegExp, string][] = [
  [/\bEdgA?\/(\d+)/, "Edge"],
  [/\bOPR\/(\d+)/, "Opera"],
  [/\b(?:FxiOS|Firefox)\/(\d+)/, "Firefox"],
  [/\bCriOS\/(\d+)/, "Chrome"],
  [/\bChrome\/(\d+)/, "Chrome"],
  [/\bVersion\/(\d+)[^ ]* (?:Mobile\/\S+ )?Safari\//, "Safari"],
];

function brandBrowser(brands: readonly BrandVersion[] | undefined): string | undefined {
  if (!brands?.length) return undefined;
  let chromium: string | undefined;
  for (const { brand, version } of brands) {
    const known = BRANDS.find(([name]) => name === brand)?.[1];
    if (!known) continue;
    const text = `${known} ${String(version).split(".")[0]}`;
    if (known !== "Chromium") return text;
    chromium ??= text;
  }
  return chromium;
}

export function browserName(userAgent: string, brands?: readonly BrandVersion[]): string | undefined {
  const fromBrands = brandBrowser(brands);
  if (fromBrands) return fromBrands;
  for (const [pattern, name] of USER_AGENT_BROWSERS) {
    const match = pattern.exec(userAgent);
    if (match) return `${name} ${match[1]}`;
  }
  const webkit = /\bAppleWebKit\/(\d+)/.exec(userAgent);
  return webkit ? `WebKit ${webkit[1]}` : undefined;
}

export function userAgentOs(userAgent: string): string | undefined {
  const ios = /\b(?:iPhone|iPad|iPod)[^)]*\bOS (\d+)[_.](\d+)/.exec(userAgent);
  if (ios) return `iOS ${ios[1]}.${ios[2]}`;
  const android = /\bAndroid (\d+(?:\.\d+)?)/.exec(userAgent);
  if (android) return `Android ${android[1]}`;
  if (/\bWindows NT 10\.0/.test(userAgent)) return "Windows 10";
  if (/\bWindows/.test(userAgent)) return "Windows";
  if (/\bMac OS X/.test(userAgent)) return "macOS";
  if (/\bCrOS/.test(userAgent)) return "ChromeOS";
  if (/\bLinux|\bX11/.test(userAgent)) return "Linux";
  return undefined;
}

function resolvedTimeZone(): string | undefined {
  try {
    return new Intl.DateTimeFormat().resolvedOptions().timeZone;
  } catch {
    return undefined;
  }
}

export function browserFacts(environment: BrowserEnvironment): DeviceFacts {
  const facts: DeviceFacts = { platform: "web" };
  const browser = browserName(environment.userAgent, environment.brands);
  if (browser) facts.browser = browser;
  const os = userAgentOs(environment.userAgent);
  if (os) facts.osVersion = os;
  if (typeof environment.innerWidth === "number" && typeof environment.innerHeight === "number") {
    facts.viewport = `${environment.innerWidth}x${environment.innerHeight}`;
  }
  if (environment.language) facts.locale = environment.language;
  const timeZone = environment.timeZone ?? resolvedTimeZone();
  if (timeZone) facts.timeZone = timeZone;
  return facts;
}

const PLATFORMS = new Set(["macos", "windows", "linux"]);
const DISPLAY_NAMES: Record<string, string> = { macos: "macOS", windows: "Windows", linux: "Linux" };

/** Inside the shell its platform and OS version replace the user agent's; a failing shell leaves them. */
export function deviceFacts(environment: BrowserEnvironment, shell: ShellFacts | null): DeviceFacts {
  const facts = browserFacts(environment);
  if (!shell) return facts;
  try {
    const raw = shell.platform();
    const version = shell.osVersion();
    return {
      ...facts,
      platform: PLATFORMS.has(raw) ? raw : "linux",
      osVersion: `${DISPLAY_NAMES[raw] ?? raw} ${version}`.trim(),
    };
  } catch {
    return facts;
  }
}

interface NavigatorWithHints extends Navigator {
  userAgentData?: { brands?: readonly BrandVersion[] };
}

/** The page's own browser environment, read at each call (the viewport changes). */
export function pageBrowserEnvironment(): BrowserEnvironment {
  const nav = globalThis.navigator as NavigatorWithHints | undefined;
  return {
    userAgent: nav?.userAgent ?? "",
    brands: nav?.userAgentData?.brands,
    language: nav?.language,
    innerWidth: globalThis.window?.innerWidth,
    innerHeight: globalThis.window?.innerHeight,
  };
}
