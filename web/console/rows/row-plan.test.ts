import { describe, expect, it } from "vitest";

import type { ThreadRecord } from "../transcript/thread-record.ts";
import { planRows, rowOf, type RowModel } from "./row-plan.ts";
import { assistantRecord, longSession, systemRecord, userRecord } from "./test-support/records.ts";

const resume = (id: string, at: number, inherited = false) =>
  systemRecord(id, "", { at, custom: { event: { kind: "session_resumed" }, ...(inherited ? { inherited: true } : {}) } });
const rowsOf = (records: readonly ThreadRecord[], turnActive = false, options = {}) => {
  const plan = planRows(records, turnActive, options);
  return plan.ids.map((id) => rowOf(plan, id)!);
};
const kinds = (rows: readonly RowModel[]) => rows.map((row) => [row.id, row.kind, row.label]);

describe("the row table", () => {
  it("picks each record's row, first match wins", () => {
    const rows = rowsOf([
      userRecord("reclaim", "The machine this session ran on was replaced", { custom: { reclaimContinue: true } }),
      userRecord("moved", "Your previous turn stopped", { custom: { accountMoved: true, workflowStage: "Round 1" } }),
      userRecord("stage", "You are the engineer…", { custom: { workflowStage: "Round 2 · Engineer" } }),
      userRecord("task", "A task you delegated has finished.", { custom: { delegation: { kind: "result", taskId: "t", childRunId: "r" } } }),
      userRecord("prompt", "fix the bug"),
      assistantRecord("limit", "You've hit your usage limit · resets 5pm"),
      assistantRecord("limit-running", "You've hit your usage limit · resets 5pm", { running: true }),
      assistantRecord("reply", "done"),
      systemRecord("answered", "", { custom: { event: { kind: "question_answered", question: "Which?", outcome: "answered", answer: "A" } } }),
      systemRecord("mode", "", { custom: { event: { kind: "mode_changed", modeId: "plan", modeName: "Plan" } } }),
      systemRecord("note", "Something went wrong"),
    ]);
    expect(kinds(rows)).toEqual([
      ["moved", "account-moved", "Moved to another AI account"],
      ["stage", "workflow-stage", "Round 2 · Engineer"],
      ["task", "delegation", undefined],
      ["prompt", "user", undefined],
      ["limit", "usage-limit", undefined],
      ["limit-running", "assistant", undefined],
      ["reply", "assistant", undefined],
      ["answered", "question", undefined],
      ["mode", "event", "Mode changed to Plan"],
      ["note", "note", undefined],
    ]);
  });

  it("shows one divider for back-to-back resumes with the same inherited flag, with the gap since the last message", () => {
    const rows = rowsOf([
      assistantRecord("a", "earlier", { at: 0 }),
      resume("r1", 10 * 60_000),
      resume("r2", 20 * 60_000),
      resume("r3", 21 * 60_000, true),
    ]);
    expect(kinds(rows)).toEqual([
      ["a", "assistant", undefined],
      ["r2", "event", "Session resumed after 20 minutes"],
      ["r3", "event", "Session resumed after 21 minutes"],
    ]);
  });

  it("labels agent switches against the nearest earlier reply that is neither a card nor a tool message", () => {
    const agent = (harness: string, model: string) => ({ agent: { harness, model } });
    const rows = rowsOf(
      [
        assistantRecord("a1", "one", { custom: agent("claude-code", "opus") }),
        assistantRecord("card", null, { custom: { ...agent("codex", "gpt"), attention: "ask_user" } }),
        assistantRecord("tool", null, { custom: { ...agent("codex", "gpt"), toolMessage: true } }),
        assistantRecord("a2", "two", { custom: agent("claude-code", "sonnet") }),
        assistantRecord("a3", "three", { custom: agent("codex", "") }),
        assistantRecord("a4", "four", { custom: { ...agent("kiro", "k1"), inherited: true } }),
        assistantRecord("a4b", "four", { custom: { ...agent("codex", "gpt"), inherited: true } }),
        assistantRecord("a5", "five", { custom: { ...agent("kiro", "k1"), inherited: true } }),
      ],
      false,
      { harnessLabel: (harness: string) => harness.toUpperCase(), modelLabel: (model: string) => `[${model}]` },
    );
    expect(rows.map((row) => [row.id, row.agentDivider])).toEqual([
      ["a1", undefined],
      ["card", undefined],
      ["tool", "Switched to CODEX · [gpt]"],
      ["a2", "Model changed to [sonnet]"],
      ["a3", "Switched to CODEX"],
      ["a4", undefined],
      ["a4b", "Switched to CODEX · [gpt]"],
      ["a5", "Switched to KIRO · [k1]"],
    ]);
  });

  it("puts the turn separator after finished replies that used tools, labelled past 60 s", () => {
    const work = (elapsedMs: number, hadTools = true) => ({ custom: { turnWork: { hadTools, elapsedMs } } });
    const rows = rowsOf([
      assistantRecord("long", "a", work(61_000)),
      assistantRecord("minute", "b", work(60_000)),
      assistantRecord("no-tools", "c", work(90_000, false)),
      assistantRecord("running", "d", { ...work(90_000), running: true }),
    ]);
    expect(rows.map((row) => row.turnSeparator)).toEqual([{ label: "Worked for 1m 01s" }, { label: undefined }, undefined, undefined]);
  });

  it.each([
    [{ kind: "fork" } as const, "Forked here · earlier messages are from the original session"],
    [{ kind: "continue", target: "Codex", source: "Fix login" } as const, "Continued in Codex · earlier messages are from Fix login"],
    [{ kind: "continue", source: "Fix login" } as const, "Continued here · earlier messages are from Fix login"],
  ])("ends the inherited history with its divider (%j)", (lineage, label) => {
    const rows = rowsOf(
      [
        userRecord("u1", "start", { custom: { inherited: true } }),
        assistantRecord("a1", "reply", { custom: { inherited: true } }),
        userRecord("u2", "next"),
        assistantRecord("a2", "reply"),
      ],
      false,
      { lineage },
    );
    expect(rows.map((row) => row.historyDivider)).toEqual([undefined, label, undefined, undefined]);
    expect(rowsOf([userRecord("u", "x", { custom: { inherited: true } })], false, { lineage }).map((row) => row.historyDivider)).toEqual([undefined]);
  });

  it("gives the meta row, the edit control's fork id and the always-shown actions", () => {
    const records = [
      assistantRecord("a0", "hello", { custom: { forkMessageId: "fork-a0" } }),
      systemRecord("s", "note"),
      assistantRecord("card", null, { custom: { attention: "plan_review", forkMessageId: "fork-card" }, parts: [{ type: "data-plan-review", data: {} }] }),
      userRecord("u", "again"),
      assistantRecord("empty", null),
      assistantRecord("last", "bye"),
    ];
    const rows = rowsOf(records);
    expect(rows.map((row) => [row.id, row.meta, row.editForkId, row.actionsShown])).toEqual([
      ["a0", true, undefined, false],
      ["s", false, undefined, false],
      ["card", false, undefined, false],
      ["u", true, "fork-a0", false],
      ["empty", false, undefined, false],
      ["last", true, undefined, true],
    ]);
    const busy = rowsOf([...records.slice(0, -1), assistantRecord("last", "bye", { running: true })], true);
    expect(busy.map((row) => [row.id, row.meta, row.actionsShown]).slice(-1)).toEqual([["last", false, false]]);
  });

  it("keeps the ids and every unchanged row's model when one record changes", () => {
    const records = [userRecord("u", "go"), assistantRecord("a1", "one"), assistantRecord("a2", "tw", { running: true })];
    const first = planRows(records, true);
    const second = planRows([records[0]!, records[1]!, assistantRecord("a2", "two", { running: true })], true, {}, first);
    expect(second.ids).toBe(first.ids);
    expect(rowOf(second, "u")).toBe(rowOf(first, "u"));
    expect(rowOf(second, "a1")).toBe(rowOf(first, "a1"));
    expect(rowOf(second, "a2")).not.toBe(rowOf(first, "a2"));
    const appended = planRows([...records, assistantRecord("a3", "three")], true, {}, second);
    expect(appended.ids).toEqual(["u", "a1", "a2", "a3"]);
    expect(rowOf(appended, "a1")).toBe(rowOf(first, "a1"));
  });
});

describe("planning again after a change", () => {
  it("gives the same rows as planning from scratch, for changes anywhere", () => {
    const base = [
      userRecord("u1", "go", { at: 0 }),
      assistantRecord("a1", "one", { at: 1_000, custom: { agent: { harness: "codex", model: "m1" }, forkMessageId: "f1" } }),
      systemRecord("r1", "", { at: 700_000, custom: { event: { kind: "session_resumed" } } }),
      userRecord("u2", "again", { at: 800_000 }),
      assistantRecord("a2", "two", { at: 801_000, custom: { agent: { harness: "codex", model: "m2" } } }),
    ];
    const resume = systemRecord("r2", "", { at: 750_000, custom: { event: { kind: "session_resumed" } } });
    const variants: [string, typeof base, boolean][] = [
      ["a second resume after the first", [...base.slice(0, 3), resume, ...base.slice(3)], false],
      ["the middle reply changed", [base[0]!, assistantRecord("a1", "one!", { at: 1_000, custom: { agent: { harness: "kiro", model: "k" } } }), ...base.slice(2)], false],
      ["a reply appended while the turn runs", [...base, assistantRecord("a3", "three", { running: true })], true],
      ["the last reply removed", base.slice(0, -1), false],
      ["the turn ended", base, true],
    ];
    const options = { lineage: { kind: "fork" } as const };
    for (const [name, next, turnActive] of variants) {
      const earlier = planRows(base, !turnActive, options);
      const again = planRows(next, turnActive, options, earlier);
      const fresh = planRows(next, turnActive, options);
      const strip = (plan: typeof fresh) => plan.ids.map((id) => ({ ...rowOf(plan, id)! }));
      expect(strip(again), name).toEqual(strip(fresh));
    }
  });
});

describe("patching the plan over a stream of edits", () => {
  // A seeded walk of edits, each planned from the plan before (or, now and then, from an older
  // one, which must not see the newer plan's work): every plan equals planning from scratch.
  it("equals a full replan after every edit of a seeded sequence", () => {
    for (const seed of [1, 7, 41, 99]) {
      let state = seed;
      const random = (below: number) => {
        state = (state * 1103515245 + 12345) & 0x7fffffff;
        return state % below;
      };
      const options = seed % 2 ? { lineage: { kind: "fork" } as const } : {};
      let records = longSession(60);
      let turnActive = false;
      const plans = [planRows(records, turnActive, options)];
      const planned = [records];
      for (let step = 0; step < 80; step += 1) {
        const at = random(records.length + 1);
        const pick = random(6);
        const id = `e${seed}-${step}`;
        const made = [
          assistantRecord(id, `reply ${step}`, { at: step * 1_000, custom: { agent: { harness: random(2) ? "codex" : "kiro", model: "m" }, inherited: random(3) === 0 } }),
          userRecord(id, `prompt ${step}`, { at: step * 1_000 }),
          resume(id, step * 1_000, random(2) === 0),
        ][random(3)]!;
        if (pick === 0) records = [...records.slice(0, at), made, ...records.slice(at)];
        else if (pick === 1 && records.length > 1) records = [...records.slice(0, at), ...records.slice(at + 1)];
        else if (pick === 2) records = [...records.slice(0, -1), { ...records.at(-1)!, content: [{ type: "text", text: `stream ${step}` }] }];
        else if (pick === 3) turnActive = !turnActive;
        else records = [...records, made];
        let from = plans.at(-1)!;
        if (random(5) === 0) {
          // Back to an older plan's records, streamed on from that plan.
          const older = random(plans.length);
          from = plans[older]!;
          records = [...planned[older]!, assistantRecord(id, `branch ${step}`, { running: true })];
        }
        const patched = planRows(records, turnActive, options, from);
        const fresh = planRows(records, turnActive, options);
        const strip = (plan: typeof fresh) => plan.ids.map((rowId) => ({ ...rowOf(plan, rowId)! }));
        expect(strip(patched), `seed ${seed} step ${step}`).toEqual(strip(fresh));
        expect(patched.rows.map((row) => row.id)).toEqual([...patched.ids]);
        plans.push(patched);
        planned.push(records);
      }
    }
  });
});
