// Redaction of long lines: the shipped rules against the same rules written plainly, whose URL
// and e-mail patterns rescan every position of a long run of letters and digits.
import { bench, describe } from "vitest";

import { CONSOLE_REDACTION_RULES, redactConsoleLine } from "../../web/frame/console-redaction.ts";

const plainRules = CONSOLE_REDACTION_RULES.map((rule) => {
  if (rule.name === "URL query and fragment") {
    return { ...rule, pattern: /[a-z][a-z0-9+.-]*:\/\/[^\s?#"'<>`]+[?#][^\s"'<>`]*/gi };
  }
  if (rule.name === "e-mail address") {
    return { ...rule, pattern: /[\w.%+-]+@(?:[a-z0-9-]+\.)+[a-z]{2,}/gi, replace: () => "[email]" };
  }
  return rule;
});

function redactPlainly(line: string): string {
  return plainRules.reduce((text, rule) => text.replace(rule.pattern, rule.replace), line);
}

const longRun = `failed to decode ${"a1b2c3d4".repeat(2_500)} at https://x.example/p?q=1`;
const ordinary = "refresh failed for ada@example.com: token=abc at https://api.example.com/v1?x=1 ".repeat(25);

describe("a warning holding a 20,000-character hexadecimal run", () => {
  bench("shipped rules", () => void redactConsoleLine(longRun));
  bench("baseline: plain rules", () => void redactPlainly(longRun));
});

describe("an ordinary 2,000-character warning", () => {
  bench("shipped rules", () => void redactConsoleLine(ordinary));
  bench("baseline: plain rules", () => void redactPlainly(ordinary));
});
