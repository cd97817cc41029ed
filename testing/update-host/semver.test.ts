// Our semantic-version parser and order (the native probe mzx_semver_probe) against npm semver,
// on a table and on a generated corpus.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { resolve } from "node:path";
import semver from "semver";
import { describe, expect, test } from "vitest";

const probe = resolve(`build/${process.env.MZX_PRESET ?? "dev"}/shell/src/updater/tests/mzx_semver_probe`);

// npm accepts a leading "v" or "=" and surrounding blanks; ours takes the bare form only.
function npmValid(text: string): boolean {
  return /^[0-9]/.test(text) && text.trim() === text && semver.valid(text) !== null;
}

function npmAnswer(a: string, b: string): string {
  const va = npmValid(a);
  const vb = npmValid(b);
  return `${va ? 1 : 0} ${vb ? 1 : 0} ${va && vb ? semver.compare(a, b) : 0}`;
}

function probeAnswers(pairs: [string, string][]): string[] {
  const run = spawnSync(probe, { input: pairs.map(([a, b]) => `${a}\t${b}`).join("\n") + "\n", encoding: "utf8" });
  expect(run.status, run.stderr).toBe(0);
  return run.stdout.trimEnd().split("\n");
}

const table: string[] = [
  "0.13.0", "0.14.0", "1.0.0", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
  "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0+build", "1.0.0-rc.1+build.5", "2.0.0-0",
  "1.0.0--", "1.0.0-0a", "1.0.0-a-b.c-d", "10.20.30", "1.2.3-00", "01.2.3", "1.2", "1.2.3.4",
  "1.2.3-", "1.2.3+", "1.2.3-a..b", "1.2.3-a_b", "", "v1.2.3", "1.2.3-x.7.z.92",
  "9007199254740991.0.0", "9007199254740992.0.0", "1.2.3-999999999999.1", "1.2.3+001",
];

// Versions built from small pieces, so that equal, near and far pairs all occur.
function corpus(count: number, seed: number): string[] {
  let state = seed;
  const next = (n: number) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state % n;
  };
  const numbers = ["0", "1", "2", "9", "10", "11", "01", "00", "123"];
  const words = ["alpha", "beta", "rc", "a", "A", "z-1", "-", "0a", "x.y", ""];
  const out: string[] = [];
  for (let i = 0; i < count; i++) {
    const core = [0, 1, 2].map(() => numbers[next(numbers.length)]).slice(0, next(10) === 0 ? 2 : 3).join(".");
    let text = core;
    const parts = next(4);
    if (parts > 0) {
      const pre = Array.from({ length: parts }, () =>
        next(2) ? numbers[next(numbers.length)] : words[next(words.length)]);
      text += "-" + pre.join(".");
    }
    if (next(5) === 0) text += "+" + ["build", "001", "b.1", "", "x_y"][next(5)];
    out.push(text);
  }
  return out;
}

describe("semantic versions against npm semver", () => {
  test("the probe is built", () => {
    expect(existsSync(probe), `${probe} is missing: build the native half first`).toBe(true);
  });

  test("every pair of the table", () => {
    const pairs: [string, string][] = table.flatMap((a) => table.map((b): [string, string] => [a, b]));
    const ours = probeAnswers(pairs);
    const mismatches = pairs.filter((pair, i) => ours[i] !== npmAnswer(...pair));
    expect(mismatches).toEqual([]);
  });

  test("a generated corpus", () => {
    const versions = corpus(4000, 7);
    const pairs: [string, string][] = versions.map((a, i): [string, string] => [a, versions[(i * 7 + 3) % versions.length]!]);
    const validCount = versions.filter(npmValid).length;
    expect(validCount).toBeGreaterThan(500);
    expect(validCount).toBeLessThan(3800);
    const ours = probeAnswers(pairs);
    const mismatches = pairs
      .map((pair, i) => ({ pair, ours: ours[i], npm: npmAnswer(...pair) }))
      .filter((row) => row.ours !== row.npm);
    expect(mismatches.slice(0, 10)).toEqual([]);
  });
});
