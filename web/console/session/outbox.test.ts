import { describe, expect, it } from "vitest";
import { applyServerQueue, loadOutbox, outboxKey, pruneAtTurnEnd, queueRows, saveOutbox, type OutboxEntry, type ServerQueuedPrompt } from "./outbox.ts";
import { memoryArea, refusingArea } from "./test-support/storage-areas.ts";

const DAY = 86_400_000;
const NOW = 10 * DAY;

function entry(id: string, fields: Partial<OutboxEntry> = {}): OutboxEntry {
  return { clientActionId: id, text: `text ${id}`, kind: "prompt", state: "sending", held: false, createdAt: NOW - 1_000, threadId: "", ...fields };
}

describe("loadOutbox and saveOutbox", () => {
  it("keeps entries younger than a day and drops what does not read as an entry", () => {
    const stored = [
      entry("fresh"),
      entry("almost", { createdAt: NOW - DAY + 1 }),
      entry("expired", { createdAt: NOW - DAY }),
      { clientActionId: "no-text" },
      { clientActionId: "no-age", text: "x" },
      "junk",
      { clientActionId: "odd", text: "y", kind: "shout", state: "lost", held: "yes", createdAt: NOW, actionId: "" },
    ];
    const storage = memoryArea({ [outboxKey("r1")]: JSON.stringify(stored) });
    expect(loadOutbox("r1", NOW, { storage }).map((e) => e.clientActionId)).toEqual(["fresh", "almost", "odd"]);
    expect(loadOutbox("r1", NOW, { storage })[2]).toEqual({ clientActionId: "odd", text: "y", kind: "prompt", state: "sending", held: false, createdAt: NOW, threadId: "" });
  });

  it.each([
    ["unparsable", memoryArea({ [outboxKey("r1")]: "{" })],
    ["an object", memoryArea({ [outboxKey("r1")]: "{}" })],
    ["missing storage", null],
    ["refusing storage", refusingArea()],
  ])("reads %s as empty and never throws on save", (_name, storage) => {
    expect(loadOutbox("r1", NOW, { storage })).toEqual([]);
    expect(() => saveOutbox("r1", [entry("a")], { storage, now: NOW })).not.toThrow();
  });

  it("keeps each thread's entries apart under the run's one key", () => {
    const storage = memoryArea();
    saveOutbox("r1", [entry("main")], { storage, now: NOW });
    saveOutbox("r1", [entry("side", { threadId: "ignored" })], { storage, threadId: "t2", now: NOW });
    expect(loadOutbox("r1", NOW, { storage }).map((e) => e.clientActionId)).toEqual(["main"]);
    expect(loadOutbox("r1", NOW, { storage, threadId: "t2" })).toEqual([entry("side", { threadId: "t2" })]);
    saveOutbox("r1", [], { storage, now: NOW });
    expect(loadOutbox("r1", NOW, { storage, threadId: "t2" }).length).toBe(1);
    saveOutbox("r1", [], { storage, threadId: "t2", now: NOW });
    expect(storage.items.has(outboxKey("r1"))).toBe(false);
  });

  it("reads entries written before threads were kept as the run's own thread's", () => {
    const { threadId: _dropped, ...old } = entry("old");
    const storage = memoryArea({ [outboxKey("r1")]: JSON.stringify([old]) });
    expect(loadOutbox("r1", NOW, { storage }).map((e) => e.clientActionId)).toEqual(["old"]);
    expect(loadOutbox("r1", NOW, { storage, threadId: "t2" })).toEqual([]);
  });
});

describe("applyServerQueue", () => {
  const entries = [
    entry("a", { actionId: "x1", state: "accepted", held: true }),
    entry("b", { actionId: "x2", state: "accepted", held: true }),
    entry("c", { actionId: "x3", state: "failed", error: "old" }),
    entry("d", { actionId: "x4", state: "accepted", held: true }),
    entry("e", { actionId: "x5", state: "accepted", held: true }),
    entry("f"),
  ];

  it("removes delivered and withdrawn prompts and fails failed ones; a failed entry stays as it is", () => {
    const prompts: ServerQueuedPrompt[] = [
      { actionId: "x1", text: "", state: "delivered" },
      { actionId: "x2", text: "", state: "withdrawn" },
      { actionId: "x3", text: "", state: "delivered" },
      { actionId: "x4", text: "", state: "failed", error: "Too long" },
      { actionId: "x5", text: "", state: "failed" },
    ];
    expect(applyServerQueue(entries, prompts).map((e) => [e.clientActionId, e.state, e.error])).toEqual([
      ["c", "failed", "old"],
      ["d", "failed", "Too long"],
      ["e", "failed", "The message could not be sent."],
      ["f", "sending", undefined],
    ]);
  });

  it("gives the very list back when nothing changed", () => {
    expect(applyServerQueue(entries, [{ actionId: "x1", text: "", state: "queued" }, { actionId: "x9", text: "", state: "delivered" }])).toBe(entries);
  });
});

describe("pruneAtTurnEnd", () => {
  it("removes accepted held steer prompts the server no longer lists", () => {
    const entries = [
      entry("gone", { kind: "steer", state: "accepted", held: true, actionId: "x1" }),
      entry("listed", { kind: "steer", state: "accepted", held: true, actionId: "x2" }),
      entry("prompt", { kind: "prompt", state: "accepted", held: true, actionId: "x3" }),
      entry("failed", { kind: "steer", state: "failed", held: true, actionId: "x4" }),
      entry("sending", { kind: "steer", held: true }),
    ];
    expect(pruneAtTurnEnd(entries, [{ actionId: "x2", text: "", state: "queued" }]).map((e) => e.clientActionId)).toEqual(["listed", "prompt", "failed", "sending"]);
    const kept = entries.slice(1);
    expect(pruneAtTurnEnd(kept, [{ actionId: "x2", text: "", state: "queued" }])).toBe(kept);
  });
});

describe("queueRows", () => {
  it("shows the server's waiting prompts in order, then this page's unsettled entries", () => {
    const prompts: ServerQueuedPrompt[] = [
      { actionId: "x2", text: "second", state: "sending" },
      { actionId: "x9", text: "theirs", state: "queued", authorUserId: "u2" },
      { actionId: "x8", text: "mine elsewhere", state: "queued", authorUserId: "me" },
      { actionId: "x1", text: "done", state: "delivered" },
    ];
    const entries = [
      entry("c2", { actionId: "x2", state: "accepted", held: true }),
      entry("c1", { actionId: "x1", state: "accepted", held: true }),
      entry("c3", { state: "failed", error: "Nope", actionId: "x3" }),
      entry("c4"),
      entry("c5", { actionId: "x5", state: "accepted", held: false }),
    ];
    expect(queueRows(prompts, entries, "me")).toEqual([
      { id: "c2", text: "second", status: "sending", actionId: "x2", mine: true },
      { id: "x9", text: "theirs", status: "queued", actionId: "x9", mine: false, authorUserId: "u2" },
      { id: "x8", text: "mine elsewhere", status: "queued", actionId: "x8", mine: true },
      { id: "c1", text: "text c1", status: "sending", actionId: "x1", mine: true },
      { id: "c3", text: "text c3", status: "failed", actionId: "x3", mine: true, error: "Nope" },
      { id: "c4", text: "text c4", status: "sending", mine: true },
    ]);
  });
});
