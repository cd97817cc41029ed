import { describe, expect, it } from "vitest";

import { browserName, deviceFacts, userAgentOs } from "./device-facts.ts";

const WEBKITGTK = "Mozilla/5.0 (X11; Ubuntu; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";
const CHROME_MAC = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";
const EDGE_WIN = `${"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36"} Edg/120.0.2210.91`;
const IPHONE_SAFARI = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2 Mobile/15E148 Safari/604.1";
const ANDROID_FIREFOX = "Mozilla/5.0 (Android 14; Mobile; rv:121.0) Gecko/121.0 Firefox/121.0";
const BARE_WEBKIT = "Mozilla/5.0 AppleWebKit/612.1 (KHTML, like Gecko)";

describe("browser facts from the user agent", () => {
  it.each([
    [WEBKITGTK, "Safari 17", "Linux"],
    [CHROME_MAC, "Chrome 120", "macOS"],
    [EDGE_WIN, "Edge 120", "Windows 10"],
    [IPHONE_SAFARI, "Safari 17", "iOS 17.2"],
    [ANDROID_FIREFOX, "Firefox 121", "Android 14"],
    [BARE_WEBKIT, "WebKit 612", undefined],
    ["curl/8.0", undefined, undefined],
  ])("%s", (userAgent, browser, os) => {
    expect(browserName(userAgent)).toBe(browser);
    expect(userAgentOs(userAgent)).toBe(os);
  });

  it.each([
    [[{ brand: "Chromium", version: "120.1" }, { brand: "Google Chrome", version: "120.1" }], "Chrome 120"],
    [[{ brand: "Not_A Brand", version: "8" }, { brand: "Chromium", version: "121" }], "Chromium 121"],
    [[{ brand: "Not_A Brand", version: "8" }], "Chrome 120"],
  ])("client hints %j give %s", (brands, browser) => {
    expect(browserName(CHROME_MAC, brands)).toBe(browser);
  });
});

describe("device facts", () => {
  const environment = { userAgent: WEBKITGTK, language: "en-GB", innerWidth: 1280, innerHeight: 800, timeZone: "Europe/Paris" };

  it.each([
    ["linux", "6.1.0", "linux", "Linux 6.1.0"],
    ["macos", "14.2", "macos", "macOS 14.2"],
    ["windows", "", "windows", "Windows"],
    ["freebsd", "14", "linux", "freebsd 14"],
  ])("inside the shell %s %j: platform %s, OS %j", (platform, version, expectedPlatform, os) => {
    expect(deviceFacts(environment, { platform: () => platform, osVersion: () => version })).toEqual({
      platform: expectedPlatform,
      osVersion: os,
      browser: "Safari 17",
      viewport: "1280x800",
      locale: "en-GB",
      timeZone: "Europe/Paris",
    });
  });

  it("keeps the browser facts unchanged when the shell cannot answer", () => {
    const failing = { platform: () => { throw new Error("not in the shell"); }, osVersion: () => "" };
    expect(deviceFacts(environment, failing)).toMatchObject({ platform: "web", osVersion: "Linux" });
  });
});
