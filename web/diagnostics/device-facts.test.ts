import { describe, expect, it } from "vitest";

import { browserName, deviceFacts, systemName } from "./device-facts.ts";

const CHROME_LINUX = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36";
const WEBKITGTK = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)";
const SAFARI_IPHONE = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1";

describe("device facts", () => {
  it.each<[string, readonly { brand: string; version: string }[] | undefined, string | undefined]>([
    [CHROME_LINUX, [{ brand: "Chromium", version: "131" }, { brand: "Google Chrome", version: "131.0.1" }], "Chrome 131"],
    [CHROME_LINUX, [{ brand: "Not A(Brand", version: "8" }, { brand: "Chromium", version: "130" }], "Chromium 130"],
    [CHROME_LINUX, [{ brand: "Not A(Brand", version: "8" }], "Chrome 131"],
    ["Mozilla/5.0 (Windows NT 10.0) Chrome/120.0 Safari/537.36 Edg/120.0", undefined, "Edge 120"],
    ["Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0", undefined, "Firefox 128"],
    [SAFARI_IPHONE, undefined, "Safari 17"],
    [WEBKITGTK, undefined, "WebKit 605"],
    ["curl/8", undefined, undefined],
  ])("browser of %s with brands %j is %s", (agent, brands, expected) => {
    expect(browserName(agent, brands)).toBe(expected);
  });

  it.each<[string, string | undefined]>([
    [SAFARI_IPHONE, "iOS 17.4"],
    ["Mozilla/5.0 (Linux; Android 14) Chrome/120", "Android 14"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "Windows 10"],
    ["Mozilla/5.0 (Windows NT 6.1)", "Windows"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", "macOS"],
    ["Mozilla/5.0 (X11; CrOS x86_64 14541.0.0)", "ChromeOS"],
    [CHROME_LINUX, "Linux"],
    ["curl/8", undefined],
  ])("system of %s is %s", (agent, expected) => {
    expect(systemName(agent)).toBe(expected);
  });

  it.each<[string, string, { platform: string; osVersion: string }]>([
    ["linux", "Debian 12 ", { platform: "linux", osVersion: "Linux Debian 12" }],
    ["macos", "14.4", { platform: "macos", osVersion: "macOS 14.4" }],
    ["windows", "11", { platform: "windows", osVersion: "Windows 11" }],
    ["haiku", "R1", { platform: "linux", osVersion: "haiku R1" }],
  ])("inside the shell on %s", (platform, osVersion, expected) => {
    const facts = deviceFacts({ userAgent: WEBKITGTK, language: "en-GB", timeZone: "Europe/London", viewport: { width: 1280, height: 800 }, shell: () => ({ platform, osVersion }) });
    expect(facts).toEqual({ ...expected, browser: "WebKit 605", viewport: "1280x800", locale: "en-GB", timeZone: "Europe/London" });
  });

  it("keeps the browser facts when the shell cannot be asked", () => {
    const shell = () => {
      throw new Error("The desktop shell is not available.");
    };
    expect(deviceFacts({ userAgent: CHROME_LINUX, shell })).toEqual({ platform: "web", browser: "Chrome 131", osVersion: "Linux" });
  });
});
