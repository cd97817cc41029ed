import { describe, expect, it } from "vitest";

import { inboxChangeSet } from "./inbox-change-set.ts";
import type { InboxModel, InboxRow } from "./page-records.ts";

describe("inboxChangeSet", () => {
  const row = (runId: string, projectId: string, extra: Partial<InboxRow> = {}): InboxRow => ({
    runId,
    projectId,
    title: "t",
    status: "running",
    group: "working",
    updatedAt: "u",
    waitingKind: "",
    waitingSince: "",
    folderId: "",
    ...extra,
  });
  const inbox = (...rows: InboxRow[]): InboxModel => ({ rows, needsYouCount: 0 });
  const before = inbox(row("r1", "p1"), row("r2", "p2"), row("r3", "p3"), row("r4", "p4"));

  it("names the projects of added, removed and changed rows, both projects of a moved one", () => {
    const after = inbox(row("r1", "p1"), row("r2", "p2", { group: "needs_you" }), row("r3", "p5"), row("r5", "p6"));
    expect([...inboxChangeSet(before, after)].sort()).toEqual(["p2", "p3", "p4", "p5", "p6"]);
  });

  it("is empty without a previous inbox or without changes", () => {
    expect(inboxChangeSet(null, before).size).toBe(0);
    expect(inboxChangeSet(before, inbox(...before.rows.map((r) => ({ ...r })))).size).toBe(0);
  });
});
