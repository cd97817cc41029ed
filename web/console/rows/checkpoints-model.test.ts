import { describe, expect, it } from "vitest";

import { checkpointLabel, createCheckpointList, currentCheckpoint } from "./checkpoints-model.ts";
import { assistantRecord, userRecord } from "./test-support/records.ts";

describe("checkpoints", () => {
  it("labels a message by its collapsed text, else its attachments, else Attachment", () => {
    expect(checkpointLabel(userRecord("u", "  fix\n\n the   bug "))).toBe("fix the bug");
    expect(checkpointLabel(userRecord("u", "x".repeat(200)))).toHaveLength(160);
    expect(checkpointLabel(userRecord("u", "", { attachments: ["a.png", "b.pdf"] }))).toBe("a.png and 1 more");
    expect(checkpointLabel(userRecord("u", "", { attachments: ["a.png"] }))).toBe("a.png");
    expect(checkpointLabel(userRecord("u", " "))).toBe("Attachment");
  });

  it("has one per plain user message, and keeps its list while only replies change", () => {
    const records = [
      userRecord("u1", "first"),
      assistantRecord("a1", "reply"),
      userRecord("moved", "moved", { custom: { accountMoved: true } }),
      userRecord("stage", "stage", { custom: { workflowStage: "Round 1" } }),
      userRecord("task", "task", { custom: { delegation: { kind: "result" } } }),
      userRecord("reclaim", "reclaim", { custom: { reclaimContinue: true } }),
      userRecord("u2", "second"),
    ];
    const list = createCheckpointList();
    const marks = list(records);
    expect(marks).toEqual([
      { id: "u1", label: "first" },
      { id: "u2", label: "second" },
    ]);
    expect(list([...records.slice(0, 1), assistantRecord("a1", "other reply"), ...records.slice(2)])).toBe(marks);
    expect(list([...records, assistantRecord("a2", "streaming")])).toBe(marks);

    const more = list([...records, assistantRecord("a2", "done"), userRecord("u3", "third")]);
    expect(more).toEqual([...marks, { id: "u3", label: "third" }]);
    expect(more[0]).toBe(marks[0]);
    expect(list([...records.slice(0, 6), userRecord("u2", "second, edited")]).at(-1)).toEqual({ id: "u2", label: "second, edited" });
    expect(list([])).toEqual([]);
  });

  const marks = [
    { id: "u1", label: "one" },
    { id: "u2", label: "two" },
    { id: "u3", label: "three" },
  ];
  const starts: Record<string, number> = { u1: 0, u2: 1_000, u3: 2_000 };
  it.each([
    ["the selected one while it exists", "u1", 1_800, true, "u1"],
    ["a selection that is gone falls through", "gone", 1_800, true, "u3"],
    ["the last at the end", null, 0, true, "u3"],
    ["the last starting above 35 % of the view", null, 800, false, "u2"],
    ["a row just below the line is not yet current", null, 700, false, "u1"],
  ])("is %s", (_, selected, scrollOffset, atEnd, current) => {
    expect(currentCheckpoint(marks, selected, { rowStart: (id) => starts[id], scrollOffset, viewportHeight: 800, atEnd })).toBe(current);
  });
});
