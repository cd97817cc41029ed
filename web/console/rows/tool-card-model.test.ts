import { describe, expect, it } from "vitest";

import { seeded } from "../../../testing/seeded-random.ts";
import type { ToolRow } from "../transcript/tool-row.ts";
import { toolPartState, type ToolPartState } from "../transcript/tool-part-readers.ts";
import {
  finishedDuration,
  headerFacts,
  isErrorLine,
  lineIndex,
  openByDefault,
  outputSlice,
  quietKind,
  quietTexts,
  toolDurationText,
  type HeaderInput,
} from "./tool-card-model.ts";
import { diffPathText, middleEllipsis, outsideWorkspace, safeSearchLink } from "./tool-card-texts.ts";

const row = (extra: Partial<ToolRow> = {}): ToolRow => ({
  toolCallId: "t1",
  title: "",
  toolKind: "execute",
  status: "completed",
  input: { command: "make test" },
  output: "",
  diffs: [],
  images: [],
  error: "",
  locationCount: null,
  startedAt: null,
  runningAt: null,
  updatedAt: null,
  parentId: null,
  meta: null,
  subagentOf: "",
  ...extra,
});

const exit = (code: unknown) => ({ terminal_exit: { exit_code: code } });

function facts(given: ToolRow, extra: Partial<HeaderInput> = {}) {
  return headerFacts({ row: given, partState: toolPartState(given, undefined), approvalPending: false, task: undefined, artifacts: false, ...extra });
}

describe("durations", () => {
  it.each([
    [0, "<1s"],
    [999, "<1s"],
    [1_000, "1.0s"],
    [1_999, "1.9s"],
    [9_999, "9.9s"],
    [10_000, "10s"],
    [59_999, "59s"],
    [60_000, "1m 0s"],
    [61_500, "1m 1s"],
    [3_600_000, "1h 0m"],
    [3_725_000, "1h 2m"],
    [90_000_000, "1d 1h"],
  ])("%i ms reads %s", (ms, text) => {
    expect(toolDurationText(ms)).toBe(text);
  });

  it("has no duration when updatedAt is before the start, and falls back to the reported one", () => {
    expect(finishedDuration(row({ startedAt: "2026-01-01T00:00:10Z", updatedAt: "2026-01-01T00:00:05Z" }))).toBeUndefined();
    expect(finishedDuration(row({ runningAt: "2026-01-01T00:00:02Z", startedAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:05Z" }))).toBe(3_000);
    expect(finishedDuration(row(), 700)).toBe(700);
    expect(finishedDuration(row({ toolKind: "switch_mode" }), 700)).toBeUndefined();
  });
});

describe("header label and state", () => {
  it.each<[string, ToolRow, Partial<HeaderInput>, { label: string; state: string; failed: boolean; exitCode: number | undefined }]>([
    ["finished command", row({ meta: exit(0) }), {}, { label: "Ran", state: "complete", failed: false, exitCode: 0 }],
    ["command with exit 2", row({ meta: exit(2) }), {}, { label: "Failed", state: "complete", failed: true, exitCode: 2 }],
    ["non-numeric exit code gives no badge", row({ meta: exit("2") }), {}, { label: "Ran", state: "complete", failed: false, exitCode: undefined }],
    ["running command reads no exit code", row({ status: "in_progress", meta: exit(1) }), {}, { label: "Running", state: "running", failed: false, exitCode: undefined }],
    ["awaiting approval", row({ status: "pending", meta: exit(1) }), { approvalPending: true }, { label: "Waiting for your approval to run", state: "requires-action", failed: false, exitCode: undefined }],
    ["approval of another tool", row({ toolKind: "edit", input: { path: "/a" }, status: "pending" }), { approvalPending: true }, { label: "Waiting for your approval", state: "requires-action", failed: false, exitCode: undefined }],
    ["background task running", row({ status: "completed", meta: exit(1) }), { task: { subagent: false, name: "", state: "running", canStop: true } }, { label: "Running in background", state: "running", failed: false, exitCode: undefined }],
    ["background task paused", row(), { task: { subagent: false, name: "", state: "paused", canStop: true } }, { label: "Paused in background", state: "running", failed: false, exitCode: undefined }],
    ["background task stopped", row(), { task: { subagent: false, name: "", state: "stopped", canStop: false } }, { label: "Stopped", state: "cancelled", failed: false, exitCode: undefined }],
    ["background task failed", row(), { task: { subagent: false, name: "", state: "failed", canStop: false, summary: "oom" } }, { label: "Failed", state: "incomplete", failed: true, exitCode: undefined }],
    ["failed call", row({ toolKind: "read", input: { path: "/a" }, status: "failed", error: "boom" }), {}, { label: "Failed", state: "incomplete", failed: true, exitCode: undefined }],
    ["page artifacts", row({ toolKind: "other", input: null, output: "mirtolex-page:artifact_0123456789abcdef" }), { artifacts: true }, { label: "Showed", state: "complete", failed: false, exitCode: undefined }],
    ["denied", row({ toolKind: "edit", input: { path: "/a" }, status: "pending" }), { partState: "output-denied" as ToolPartState }, { label: "Cancelled", state: "cancelled", failed: false, exitCode: undefined }],
    ["approved plan", row({ toolKind: "switch_mode", input: { plan: "# P" }, output: "User approved the plan" }), {}, { label: "Approved", state: "complete", failed: false, exitCode: undefined }],
    ["declined plan", row({ toolKind: "switch_mode", input: { plan: "# P" }, output: "The user declined" }), {}, { label: "Discarded", state: "complete", failed: false, exitCode: undefined }],
    ["command left running when its turn ended", row({ status: "in_progress" }), { turnOver: true }, { label: "Cancelled", state: "cancelled", failed: false, exitCode: undefined }],
    ["call left waiting when its turn ended", row({ toolKind: "read", input: { path: "/a" }, status: "pending" }), { turnOver: true }, { label: "Cancelled", state: "cancelled", failed: false, exitCode: undefined }],
    ["call the agent still runs as a background task after its turn", row({ status: "in_progress" }), { turnOver: true, task: { subagent: false, name: "", state: "running", canStop: true } }, { label: "Running in background", state: "running", failed: false, exitCode: undefined }],
    ["finished command after its turn", row({ meta: exit(0) }), { turnOver: true }, { label: "Ran", state: "complete", failed: false, exitCode: 0 }],
  ])("%s", (_case, given, extra, expected) => {
    expect(facts(given, extra)).toMatchObject(expected);
  });

  it("takes a failed background task's summary as its error", () => {
    expect(facts(row(), { task: { subagent: false, name: "", state: "failed", canStop: false, summary: "oom" } }).error).toBe("oom");
  });
});

const lines = (count: number) => Array.from({ length: count }, (_, index) => `+ line ${index}`).join("\n");
const diff = (changed: number, path = "/workspace/runs/r/a.ts") => ({ path, oldText: "", newText: lines(changed) });

describe("open by default", () => {
  const open = (given: ToolRow, extra: Partial<HeaderInput> = {}) => {
    const partState = extra.partState ?? toolPartState(given, undefined);
    return openByDefault({ row: given, partState, facts: facts(given, { ...extra, partState }), answered: false, questions: false });
  };
  it.each<[string, ToolRow, Partial<HeaderInput>, boolean]>([
    ["command awaiting approval", row({ status: "pending" }), { approvalPending: true }, true],
    ["command failed by exit code", row({ meta: exit(2), output: "x" }), {}, true],
    ["command failed without output", row({ status: "failed" }), {}, true],
    ["command running with output", row({ status: "in_progress", output: "x" }), {}, true],
    ["command running without output", row({ status: "in_progress" }), {}, false],
    ["command cancelled with output", row({ status: "pending", output: "x" }), { partState: "output-denied" }, true],
    ["command cancelled without output", row({ status: "pending" }), { partState: "output-denied" }, false],
    ["command finished well", row({ meta: exit(0), output: "ok" }), {}, false],
    ["edit with one diff of 80 lines", row({ toolKind: "edit", input: { path: "a" }, diffs: [diff(80)] }), {}, true],
    ["edit with one diff of 81 lines", row({ toolKind: "edit", input: { path: "a" }, diffs: [diff(81)] }), {}, false],
    ["edit of two small files", row({ toolKind: "edit", input: { path: "a" }, diffs: [diff(1), diff(1, "b.ts")] }), {}, false],
    ["running read", row({ toolKind: "read", input: { path: "a" }, status: "in_progress" }), {}, true],
    ["failed read without output", row({ toolKind: "read", input: { path: "a" }, status: "failed" }), {}, true],
    ["completed read with output", row({ toolKind: "read", input: { path: "a" }, output: "text" }), {}, false],
    ["completed with images", row({ toolKind: "other", input: null, images: [{ mimeType: "image/png", data: "AA==" }] }), {}, true],
  ])("%s", (_case, given, extra, expected) => {
    expect(open(given, extra)).toBe(expected);
  });
});

describe("command output slices", () => {
  const text = (count: number) => Array.from({ length: count }, (_, index) => `l${index + 1}`).join("\r\n");
  it("keeps the first 40 and last 20 lines of finished output, counting the whole", () => {
    const slice = outputSlice(`${text(100)}\r\n\r\n`, "", "finished");
    expect(slice.total).toBe(100);
    expect(slice.shortened).toBe(true);
    const shown = slice.text.split("\n");
    expect([shown.length, shown[39], shown[40], shown.at(-1)]).toEqual([60, "l40", "l81", "l100"]);
    expect(slice.text).not.toContain("\r");
  });

  it("shows 60 lines whole", () => {
    expect(outputSlice(text(60), "", "finished")).toMatchObject({ shortened: false, total: 60 });
  });

  it("keeps the last 8 lines of output and error for a failed command", () => {
    const slice = outputSlice(text(20), "exit status 1", "failed");
    expect(slice.text.split("\n")).toEqual(["l14", "l15", "l16", "l17", "l18", "l19", "l20", "exit status 1"]);
    expect(slice.total).toBe(21);
  });

  it("keeps the last 4 non-empty lines while running, and everything when expanded", () => {
    expect(outputSlice("a\n\nb\nc\n\nd\ne\n", "", "running").text).toBe("b\nc\nd\ne");
    expect(outputSlice(text(100), "", "expanded")).toMatchObject({ shortened: false, total: 100 });
  });
});

describe("the line index against split", () => {
  // The slices as they were made from the whole split, kept as the reference.
  function eagerSlice(output: string, error: string, mode: "failed" | "running" | "finished" | "expanded") {
    const whole = (mode === "failed" && error.trim() !== "" && !output.includes(error.trim()) ? [output, error].filter(Boolean).join("\n") : output).replace(/\r\n/g, "\n").replace(/\n+$/, "");
    const lines = whole === "" ? [] : whole.split("\n");
    const total = lines.length;
    if (mode === "expanded") return { text: whole, total, shortened: false };
    if (mode === "failed") return { text: lines.slice(-8).join("\n"), total, shortened: lines.slice(-8).length < total };
    if (mode === "running") {
      const kept = lines.filter((line) => line.trim() !== "").slice(-4);
      return { text: kept.join("\n"), total, shortened: kept.length < total };
    }
    if (total <= 60) return { text: whole, total, shortened: false };
    return { text: [...lines.slice(0, 40), ...lines.slice(-20)].join("\n"), total, shortened: true };
  }

  const PIECES = ["", "\n", "\n", "\r\n", "\n\n\n", "  ", "ok", "FAIL", "Error: x", "\u001b[31m", "\u001b[0m", "✗", "\r"];
  // Short texts, texts past the 60 lines a finished command shows, and past the index's first 1,024 entries.
  const texts: (readonly [string, string])[] = [0, 1, 2, 3, 4, 5, 6, 7, 8].map((seed) => {
    const random = seeded(seed);
    const pieces = seed === 8 ? 6_000 : Math.floor(random() * (seed < 4 ? 12 : 400));
    return [`seed ${seed}`, Array.from({ length: pieces }, () => PIECES[Math.floor(random() * PIECES.length)]).join("")] as const;
  });
  for (const lines of [1_023, 1_024, 1_025, 2_048]) texts.push([`${lines} lines`, Array.from({ length: lines }, (_, at) => `l${at}`).join("\n")]);

  it.each(texts)("%s: the same lines and ranges", (seed, text) => {
    const eager = text.split("\n");
    const index = lineIndex(text);
    expect(index.count).toBe(eager.length);
    expect(Array.from({ length: index.count }, (_, at) => index.line(at))).toEqual(eager);
    const random = seeded(eager.length);
    for (let round = 0; round < 20; round += 1) {
      const from = Math.floor(random() * eager.length);
      const to = from + Math.floor(random() * (eager.length - from + 1));
      expect(index.range(from, to), `${seed} ${from}..${to}`).toBe(eager.slice(from, to).join("\n"));
    }
  });

  it.each(texts)("%s: the same slices in every mode", (_seed, text) => {
    for (const mode of ["failed", "running", "finished", "expanded"] as const) {
      for (const error of ["", "exit status 1"]) expect(outputSlice(text, error, mode), `${mode} ${JSON.stringify(error)}`).toEqual(eagerSlice(text, error, mode));
    }
  });
});

describe("error lines", () => {
  it.each([
    ["error: x", false],
    ["Error: x", true],
    ["2 ERRORS", true],
    ["Tests FAILED", true],
    ["FAIL src/a.test.ts", true],
    ["\u001b[31mFAIL\u001b[0m src/a.test.ts", true],
    ["✗ broken", true],
    ["Failed to fetch", true],
    ["ErrorBoundary rendered", false],
    ["no_errors_here", false],
    ["FAILURE", false],
    ["all good", false],
  ])("%j → %s", (line, marked) => {
    expect(isErrorLine(line)).toBe(marked);
  });
});

describe("quiet command hint", () => {
  const now = Date.parse("2026-01-01T00:01:00Z");
  const sample = (cpuMillicores: number | undefined, agoMs: number) => ({
    observedAt: "",
    receivedAt: new Date(now - agoMs).toISOString(),
    ...(cpuMillicores === undefined ? {} : { cpuMillicores }),
  });
  it.each([
    ["under 20 s", 19_999, sample(2_000, 0), "none"],
    ["no sample", 25_000, null, "unknown"],
    ["a sample older than 15 s", 25_000, sample(2_000, 15_001), "unknown"],
    ["a sample without CPU", 25_000, sample(undefined, 1_000), "unknown"],
    ["busy at 250 millicores", 25_000, sample(250, 1_000), "busy"],
    ["idle below", 25_000, sample(249, 1_000), "idle"],
  ] as const)("%s", (_case, quiet, given, kind) => {
    expect(quietKind(quiet, given, now)).toBe(kind);
  });

  it.each([
    ["busy, plural CPUs", "busy", 1_500, true, "No output for 25s. The sandbox is busy, using 1.5 CPUs, so the command is still working."],
    ["busy, one CPU", "busy", 1_000, false, "No output yet. The sandbox is busy, using 1 CPU, so the command is still working."],
    ["busy, two decimals", "busy", 1_234, false, "No output yet. The sandbox is busy, using 1.23 CPUs, so the command is still working."],
    ["idle", "idle", 10, true, "No output for 25s. The sandbox is nearly idle, so the command may be waiting on input or the network."],
    ["unknown", "unknown", 0, false, "No output yet."],
  ] as const)("%s", (_case, kind, cpu, hasOutput, visible) => {
    expect(quietTexts(kind, 25_000, hasOutput, sample(cpu, 0)).visible).toBe(visible);
  });

  it("says nothing before 20 s except that nothing came yet", () => {
    expect(quietTexts("none", 0, true, null).visible).toBe("");
    expect(quietTexts("none", 0, false, null).visible).toBe("No output yet.");
  });
});

describe("search result links", () => {
  it.each([
    ["https://example.com/a?b", { href: "https://example.com/a?b", domain: "example.com" }],
    ["http://www.example.org", { href: "http://www.example.org/", domain: "example.org" }],
    ["javascript:alert(1)", undefined],
    ["data:text/html,<script>alert(1)</script>", undefined],
    ["file:///etc/passwd", undefined],
    ["//evil.example/x", undefined],
    ["/relative/path", undefined],
    ["https://", undefined],
    ["not a url", undefined],
  ])("%s", (url, link) => {
    expect(safeSearchLink(url)).toEqual(link);
  });
});

describe("paths", () => {
  it("ellipsises the middle of a long path", () => {
    const shortened = middleEllipsis(`/workspace/runs/r/${"deep/".repeat(20)}file.ts`, 56);
    expect(shortened).toHaveLength(56);
    expect(shortened.endsWith("file.ts")).toBe(true);
    expect(shortened).toContain("…");
  });

  const deep = `src/${"nested/".repeat(10)}file.ts`;
  it.each([
    ["a short path as it is", "src/a.ts", undefined, false, "src/a.ts"],
    ["a long path to 56", deep, undefined, false, `${deep.slice(0, 28)}…${deep.slice(-27)}`],
    ["a long path to 28 when narrow", deep, undefined, true, `${deep.slice(0, 14)}…${deep.slice(-13)}`],
    ["a rename, both sides whole", "src/b.ts", "src/a.ts", false, "src/a.ts → src/b.ts"],
    ["a rename, 28 a side", deep, `old/${deep}`, false, "old/src/nested…ested/file.ts → src/nested/nes…ested/file.ts"],
    ["a rename, 18 a side when narrow", deep, `old/${deep}`, true, "old/src/n…/file.ts → src/neste…/file.ts"],
  ])("shows %s", (_case, path, previous, narrow, text) => {
    const shown = diffPathText(path, previous, narrow);
    expect(shown).toBe(text);
    for (const side of shown.split(" → ")) expect(side.length).toBeLessThanOrEqual(previous ? (narrow ? 18 : 28) : narrow ? 28 : 56);
  });

  it.each([
    ["/workspace/runs/r1/src/a.ts", false],
    ["src/a.ts", false],
    ["/etc/hosts", true],
    ["~/.bashrc", true],
    ["/workspace/runs/a.ts", true],
  ])("%s outside: %s", (path, outside) => {
    expect(outsideWorkspace(path)).toBe(outside);
  });
});
