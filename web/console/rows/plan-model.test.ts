import { describe, expect, it } from "vitest";

import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import {
  approveNote,
  compareLines,
  currentStep,
  itemStatus,
  markdownStepCount,
  planCountText,
  planProgress,
  planReviewText,
  planUpdate,
  reviewStatus,
  stepWindow,
  type PlanEntryView,
} from "./plan-model.ts";

const entries = (spec: string): PlanEntryView[] =>
  spec.split(" ").map((word) => {
    const [content, mark] = word.split(":") as [string, string | undefined];
    return { content, status: mark === "x" ? "completed" : mark === ">" ? "in_progress" : "pending" };
  });

describe("plan updates", () => {
  it.each([
    ["two added", "a b", "a b c d", "Plan revised · 2 steps added"],
    ["one added, one removed", "a b", "a c", "Plan revised · 1 step added, 1 removed"],
    ["one removed", "a b c", "a c", "Plan revised · 1 step removed"],
    ["two removed", "a b c", "a", "Plan revised · 2 steps removed"],
    ["same steps, another order", "a b c", "c a b", "Plan revised · steps reordered"],
    ["one done", "a:> b", "a:x b", "Plan updated · step 1 done"],
    ["one done, next started", "a:> b c", "a:x b:> c", "Plan updated · step 1 done, step 2 started"],
    ["three done at once", "a b c d", "a:x b:x c:x d", "Plan updated · steps 1, 2 and 3 done"],
    ["all done", "a:x b:>", "a:x b:x", "All 2 steps done"],
    ["nothing changed", "a:> b", "a:> b", "Plan updated"],
  ])("%s", (_case, before, after, sentence) => {
    expect(planUpdate(entries(before), entries(after)).sentence).toBe(sentence);
  });

  it("names the failed step when the run failed", () => {
    expect(planUpdate(entries("a:x b"), entries("a:x b:>"), { failed: true }).sentence).toBe("Step 2 failed · b");
  });

  it("adds the elapsed time to all done", () => {
    const timing = { a: { startedAt: 0, endedAt: 5_000 }, b: { startedAt: 5_000, endedAt: 65_000 } };
    expect(planUpdate(entries("a:x b:>"), entries("a:x b:x"), { timing }).sentence).toBe("All 2 steps done in 1m 05s");
  });

  it("marks added and removed entries for comparing", () => {
    expect(compareLines(entries("a b"), entries("a c"))).toEqual([
      { content: "a", mark: "kept" },
      { content: "c", mark: "added" },
      { content: "b", mark: "removed" },
    ]);
  });
});

describe("item status and counts", () => {
  it.each([
    ["completed", "a:x", false, null, "done"],
    ["in progress", "a:>", false, null, "active"],
    ["in progress of a failed plan", "a:>", true, null, "failed"],
    ["in progress of a stale plan", "a:>", false, "ended", "pending"],
    ["pending", "a", false, null, "pending"],
  ] as const)("%s", (_case, spec, failed, stale, status) => {
    expect(itemStatus(entries(spec)[0]!, failed, stale)).toBe(status);
  });

  it.each([
    [true, null, "1 of 3 done"],
    [false, null, "3 steps · 1 done"],
    [true, "ended", "1 of 3 marked done"],
  ] as const)("open %s, stale %s", (open, stale, text) => {
    expect(planCountText(entries("a:x b:> c"), open, stale)).toBe(text);
  });
});

function message(id: string, author: TranscriptMessage["author"], blocks: unknown[]): TranscriptMessage {
  return { id, author, blocks, createdAt: "2026-01-01T00:00:00Z" } as unknown as TranscriptMessage;
}
const plan = (list: PlanEntryView[]) => ({ kind: "plan", entries: list });
const tool = (id: string) => ({ kind: "tool", toolCallId: id, title: "", status: "completed" });

describe("plan progress over the transcript", () => {
  const first = entries("a:> b c");
  const second = entries("a:x b:> c");

  it("is stale once the turn ended or a user message came after the plan", () => {
    const messages = [message("m1", "assistant", [plan(first)])];
    expect(planProgress(messages, { turnActive: true, runFailed: false, now: 0 }, null).stale).toBeNull();
    expect(planProgress(messages, { turnActive: false, runFailed: false, now: 0 }, null).stale).toBe("ended");
    expect(planProgress([...messages, message("u1", "user", [{ kind: "text", text: "hi" }])], { turnActive: true, runFailed: false, now: 0 }, null).stale).toBe("ended");
  });

  it("moves on after 40 tool calls since the plan while the turn runs", () => {
    const calls = (count: number) => Array.from({ length: count }, (_, index) => tool(`t${index}`));
    const at = (count: number) => planProgress([message("m1", "assistant", [plan(first), ...calls(count)])], { turnActive: true, runFailed: false, now: 0 }, null).stale;
    expect([at(39), at(40)]).toEqual([null, "moved-on"]);
  });

  it("is never stale when every step is done", () => {
    expect(planProgress([message("m1", "assistant", [plan(entries("a:x"))])], { turnActive: false, runFailed: false, now: 0 }, null).stale).toBeNull();
  });

  it("runs a step's clock from when it was first seen in progress until it completes", () => {
    const one = planProgress([message("m1", "assistant", [plan(first)])], { turnActive: true, runFailed: false, now: 1_000 }, null);
    const two = planProgress([message("m1", "assistant", [plan(first), plan(second)])], { turnActive: true, runFailed: false, now: 9_000 }, one);
    expect(two.timing).toEqual({ a: { startedAt: 1_000, endedAt: 9_000 }, b: { startedAt: 9_000 } });
    expect(two.revision).toBe(2);
    expect(two.snapshots).toEqual([first, second]);
  });

  it("stops the running step's clock when the run fails", () => {
    const one = planProgress([message("m1", "assistant", [plan(first)])], { turnActive: true, runFailed: false, now: 1_000 }, null);
    const failed = planProgress([message("m1", "assistant", [plan(first)])], { turnActive: true, runFailed: true, now: 4_000 }, one);
    expect(failed.failed).toBe(true);
    expect(failed.timing["a"]).toEqual({ startedAt: 1_000, endedAt: 4_000 });
  });

  it("returns the very same object when nothing changed", () => {
    const messages = [message("m1", "assistant", [plan(first)])];
    const one = planProgress(messages, { turnActive: true, runFailed: false, now: 1_000 }, null);
    expect(planProgress([...messages], { turnActive: true, runFailed: false, now: 2_000 }, one)).toBe(one);
  });
});

describe("the step bar's window", () => {
  it.each([
    [3, 0, { start: 0, end: 3 }],
    [10, 0, { start: 0, end: 5 }],
    [10, 4, { start: 2, end: 7 }],
    [10, 9, { start: 5, end: 10 }],
  ])("%i steps around %i", (total, current, window) => {
    expect(stepWindow(total, current)).toEqual(window);
  });

  it("takes the first step in progress, else the first not completed", () => {
    expect(currentStep(entries("a:x b c:>"))).toBe(2);
    expect(currentStep(entries("a:x b c"))).toBe(1);
    expect(currentStep(entries("a:x"))).toBe(-1);
  });
});

describe("plan review", () => {
  it("uses the markdown, else a single markdown entry, else a generated document", () => {
    expect(planReviewText("# Mine", entries("a"))).toBe("# Mine");
    expect(planReviewText(undefined, [{ content: "## Steps\n1. go", status: "pending" }])).toBe("## Steps\n1. go");
    expect(planReviewText(undefined, entries("a:x b"))).toBe(
      "# Implementation plan\n\nReview the proposed steps, edit anything that needs adjustment, then start the build.\n\n1. [x] a\n2. [ ] b",
    );
    expect(planReviewText(undefined, [])).toBe("");
  });

  it.each([
    ["no list", "# Plan\n\nJust rename the flag.", 0],
    ["numbered steps with bulleted details", "# Plan\n\n1. Build\n   - with tests\n   - and lint\n2. Ship", 2],
    ["numbered steps under two headings", "## One\n\n1. a\n2. b\n\n## Two\n\n3. c", 3],
    ["loose numbered steps", "1. a\n\n2. b\n\n3. c", 3],
    ["task steps in a quote", "> 1. [ ] a\n> 2. [x] b", 2],
    ["bulleted context beside numbered steps", "Context:\n- x\n- y\n\nSteps:\n1. a", 1],
    ["only bulleted steps", "- a\n- b\n- c", 3],
    ["a numbered line in code", "```\n1. not a step\n```\n\n1. a step", 1],
  ])("counts the steps of %s", (_, markdown, count) => {
    expect(markdownStepCount(markdown)).toBe(count);
  });

  it.each([
    [{ pending: true, supported: false }, "a", "unavailable"],
    [{ pending: true, supported: true }, "a", "reviewing"],
    [{ pending: false, supported: true, outcome: "approved" }, "a", "approved"],
    [{ pending: false, supported: true }, "a:>", "implementing"],
    [{ pending: false, supported: true }, "a", "draft"],
  ])("%j with %s is %s", (review, spec, status) => {
    expect(reviewStatus(review, entries(spec))).toBe(status);
  });

  it.each([
    [[{ optionId: "acceptEdits", name: "Yes", kind: "allow_once" }], "Implementation runs in Auto edits."],
    [[{ optionId: "proceed", name: "Yes, go", kind: "allow_once" }], "Approving answers “Yes, go”."],
    [[{ optionId: "proceed", name: "", kind: "allow_once" }], undefined],
    [[], undefined],
  ])("approve note for %j", (options, note) => {
    expect(approveNote(options)).toBe(note);
  });
});
