import { describe, expect, it } from "vitest";

import { COPY_PRESS_WINDOW_MS, CopyPressGate, isHttpsLink } from "./terminal-links.ts";

describe("isHttpsLink", () => {
  it.each([
    ["https://example.test/docs?q=1", true],
    ["HTTPS://EXAMPLE.TEST", true],
    ["http://example.test/", false],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["mirtolex-console://auth/callback", false],
    ["not a url", false],
  ])("%s → %s", (uri, opens) => {
    expect(isHttpsLink(uri)).toBe(opens);
  });
});

describe("CopyPressGate", () => {
  it.each<[string, number[], number, boolean[]]>([
    ["no press: nothing goes through", [], 0, [false]],
    ["a press lets one write through", [0], 10, [true, false]],
    ["at the end of the window", [0], COPY_PRESS_WINDOW_MS, [true]],
    ["after the window", [0], COPY_PRESS_WINDOW_MS + 1, [false]],
    ["a later press starts a new window", [0, 1_500], 3_000, [true]],
  ])("%s", (_, presses, at, allowed) => {
    let now = 0;
    const gate = new CopyPressGate(() => now);
    for (const pressedAt of presses) {
      now = pressedAt;
      gate.notePress();
    }
    now = at;
    expect(allowed.map(() => gate.take())).toEqual(allowed);
  });
});
