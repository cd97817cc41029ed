import { describe, expect, it } from "vitest";

import { clockTooltip, elapsedText, isUsageLimitText, newMessagesText, turnSeparatorLabel } from "./row-texts.ts";

describe("the rows' wording", () => {
  it.each([
    [0, "0s"],
    [59_999, "59s"],
    [61_000, "1m 01s"],
    [3_599_000, "59m 59s"],
    [3_661_000, "1h 01m 01s"],
  ])("elapsed %i ms reads %s", (ms, text) => expect(elapsedText(ms)).toBe(text));

  it.each([
    [60_000, undefined],
    [60_400, undefined],
    [61_000, "Worked for 1m 01s"],
    [60_600, "Worked for 1m 01s"],
    [null, undefined],
  ])("a turn of %s ms has the separator label %s", (ms, label) => expect(turnSeparatorLabel(ms)).toBe(label));

  it("words the time tooltip with the locale's short month, local and UTC", () => {
    for (let month = 0; month < 12; month += 1) {
      // The last minute of a month in UTC, so a zone ahead of UTC shows the next month locally.
      const time = new Date(Date.UTC(2026, month + 1, 0, 23, 59));
      const name = (utc: boolean) => time.toLocaleString("en-US", { month: "short", ...(utc ? { timeZone: "UTC" } : {}) });
      const two = (value: number) => value.toString().padStart(2, "0");
      expect(clockTooltip(time)).toBe(
        `${name(false)} ${time.getDate()}, ${two(time.getHours())}:${two(time.getMinutes())} · ${name(true)} ${time.getUTCDate()}, 23:59 UTC`,
      );
    }
  });

  it("counts new messages in the singular and plural", () => {
    expect([newMessagesText(1), newMessagesText(4)]).toEqual(["1 new message", "4 new messages"]);
  });

  it("tells a usage-limit reply within 300 characters from other replies", () => {
    const reply = "You've hit your usage limit. Resets at 5pm.";
    expect(isUsageLimitText(reply)).toBe(true);
    expect(isUsageLimitText(`${reply}${" ".repeat(10)}`)).toBe(true);
    expect(isUsageLimitText(reply.padEnd(300, "."))).toBe(true);
    expect(isUsageLimitText(reply.padEnd(301, "."))).toBe(false);
    expect(isUsageLimitText("You've hit your stride on this refactor.")).toBe(false);
    expect(isUsageLimitText("The usage limit was hit: You've hit your limit.")).toBe(false);
  });
});
