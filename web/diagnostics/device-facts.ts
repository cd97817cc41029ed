// The device facts every diagnostics batch carries: the shell's platform inside the desktop
// shell, else what the browser tells about itself.

import type { DeviceFacts } from "./diagnostics-types.ts";

export interface DeviceProbe {
  readonly userAgent: string;
  readonly brands?: readonly { readonly brand: string; readonly version: string }[] | undefined;
  readonly language?: string | undefined;
  readonly timeZone?: string | undefined;
  readonly viewport?: { readonly width: number; readonly height: number } | undefined;
  /** The shell's platform name and OS version; throws outside the shell. */
  readonly shell?: () => { readonly platform: string; readonly osVersion: string };
}

const BRAND_NAMES: Readonly<Record<string, string>> = {
  "Google Chrome": "Chrome",
  "Microsoft Edge": "Edge",
  Opera: "Opera",
  Brave: "Brave",
  Chromium: "Chromium",
};

const USER_AGENT_BROWSERS: readonly [RegExp, string][] = [
  [/\bEdgA?\/(\d+)/, "Edge"],
  [/\bOPR\/(\d+)/, "Opera"],
  [/\b(?:FxiOS|Firefox)\/(\d+)/, "Firefox"],
  [/\bCriOS\/(\d+)/, "Chrome"],
  [/\bChrome\/(\d+)/, "Chrome"],
  [/\bVersion\/(\d+)[^ ]* (?:Mobile\/\S+ )?Safari\//, "Safari"],
];

const USER_AGENT_SYSTEMS: readonly [RegExp, (match: RegExpMatchArray) => string][] = [
  [/\b(?:iPhone|iPad|iPod)[^)]*\bOS (\d+)[_.](\d+)/, (m) => `iOS ${m[1]}.${m[2]}`],
  [/\bAndroid (\d+(?:\.\d+)?)/, (m) => `Android ${m[1]}`],
  [/\bWindows NT 10\.0/, () => "Windows 10"],
  [/\bWindows/, () => "Windows"],
  [/\bMac OS X/, () => "macOS"],
  [/\bCrOS/, () => "ChromeOS"],
  [/\bLinux|\bX11/, () => "Linux"],
];

const SHELL_PLATFORMS: Readonly<Record<string, { platform: string; display: string }>> = {
  macos: { platform: "macos", display: "macOS" },
  windows: { platform: "windows", display: "Windows" },
  linux: { platform: "linux", display: "Linux" },
};

function brandBrowser(brands: DeviceProbe["brands"]): string | undefined {
  if (!brands?.length) return undefined;
  const known = brands.filter((entry) => entry.brand in BRAND_NAMES);
  const chosen = known.find((entry) => entry.brand !== "Chromium") ?? known[0];
  if (!chosen) return undefined;
  return `${BRAND_NAMES[chosen.brand]} ${chosen.version.split(".")[0]}`;
}

export function browserName(userAgent: string, brands?: DeviceProbe["brands"]): string | undefined {
  const fromBrands = brandBrowser(brands);
  if (fromBrands) return fromBrands;
  for (const [pattern, name] of USER_AGENT_BROWSERS) {
    const match = pattern.exec(userAgent);
    if (match) return `${name} ${match[1]}`;
  }
  const webkit = /\bAppleWebKit\/(\d+)/.exec(userAgent);
  return webkit ? `WebKit ${webkit[1]}` : undefined;
}

export function systemName(userAgent: string): string | undefined {
  for (const [pattern, name] of USER_AGENT_SYSTEMS) {
    const match = userAgent.match(pattern);
    if (match) return name(match);
  }
  return undefined;
}

function defined(facts: DeviceFacts): DeviceFacts {
  return Object.fromEntries(Object.entries(facts).filter(([, value]) => value !== undefined)) as DeviceFacts;
}

export function deviceFacts(probe: DeviceProbe): DeviceFacts {
  const browser: DeviceFacts = defined({
    platform: "web",
    browser: browserName(probe.userAgent, probe.brands),
    osVersion: systemName(probe.userAgent),
    viewport: probe.viewport ? `${probe.viewport.width}x${probe.viewport.height}` : undefined,
    locale: probe.language || undefined,
    timeZone: probe.timeZone || undefined,
  });
  if (!probe.shell) return browser;
  try {
    const shell = probe.shell();
    const known = SHELL_PLATFORMS[shell.platform];
    const display = known?.display ?? shell.platform;
    return { ...browser, platform: known?.platform ?? "linux", osVersion: `${display} ${shell.osVersion}`.trim() };
  } catch {
    return browser;
  }
}

interface NavigatorWithHints {
  readonly userAgentData?: { readonly brands?: readonly { brand: string; version: string }[] };
}

/** The facts of this page, read anew on every call. */
export function pageDeviceFacts(shell?: DeviceProbe["shell"]): DeviceFacts {
  const nav = globalThis.navigator;
  let timeZone: string | undefined;
  try {
    timeZone = Intl.DateTimeFormat().resolvedOptions().timeZone;
  } catch {
    timeZone = undefined;
  }
  return deviceFacts({
    userAgent: nav?.userAgent ?? "",
    brands: (nav as NavigatorWithHints | undefined)?.userAgentData?.brands,
    language: nav?.language,
    timeZone,
    viewport: typeof window === "undefined" ? undefined : { width: window.innerWidth, height: window.innerHeight },
    ...(shell ? { shell } : {}),
  });
}
