import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { DiagnosticsQueue, QUEUE_MAX_CHARS, QUEUE_STORAGE_KEY } from "./diagnostics-queue.ts";
import { mapStorage, queuedEntry } from "./queue-fixtures.ts";

const DAY = 86_400_000;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-01T12:00:00.000Z"));
});
afterEach(() => vi.useRealTimers());

const stored = (values: Map<string, string>) => JSON.parse(values.get(QUEUE_STORAGE_KEY) ?? "null");
const ids = (entries: readonly { event: { eventId: string } }[]) => entries.map((entry) => entry.event.eventId);

describe("DiagnosticsQueue reading what is stored", () => {
  const valid = queuedEntry("ok");
  it.each<[string, string, string[]]>([
    ["another version", JSON.stringify({ v: 2, entries: [valid] }), []],
    ["entries not a list", JSON.stringify({ v: 1, entries: { 0: valid } }), []],
    ["a plain list", JSON.stringify([valid]), []],
    [
      "invalid entries among valid ones",
      JSON.stringify({
        v: 1,
        entries: [
          valid,
          { ...valid, account: 7 },
          { ...valid, key: null },
          { ...valid, queuedAt: "now" },
          { ...valid, info: null },
          { ...valid, event: { ...valid.event, eventId: 12 } },
          { ...valid, event: null },
          "text",
        ],
      }),
      ["ok"],
    ],
    [
      "entries older than seven days",
      JSON.stringify({ v: 1, entries: [queuedEntry("old"), queuedEntry("new")] }).replace(/"queuedAt":\d+/, '"queuedAt":$OLD'),
      ["new"],
    ],
  ])("%s", async (_name, text, expected) => {
    const { storage } = mapStorage({ [QUEUE_STORAGE_KEY]: text.replaceAll("$OLD", String(Date.now() - 8 * DAY)) });
    const queue = new DiagnosticsQueue({ storage });
    expect(ids(await queue.list())).toEqual(expected);
  });

  it("reads unparsable text as the last list this page wrote, and rewrites it whole on the next change", async () => {
    const { storage, values } = mapStorage();
    const queue = new DiagnosticsQueue({ storage });
    await queue.add(queuedEntry("a"));
    values.set(QUEUE_STORAGE_KEY, "{not json");
    expect(ids(await queue.list())).toEqual(["a"]);
    await queue.add(queuedEntry("b"));
    expect(ids(stored(values).entries)).toEqual(["a", "b"]);
  });

  it("drops an entry that aged past seven days on the next change, and removes the key when empty", async () => {
    const { storage, values } = mapStorage();
    const queue = new DiagnosticsQueue({ storage });
    await queue.add(queuedEntry("a"));
    vi.setSystemTime(Date.now() + 8 * DAY);
    await queue.remove(new Set(["nothing"]));
    expect(values.has(QUEUE_STORAGE_KEY)).toBe(false);
  });
});

describe("DiagnosticsQueue changes", () => {
  it("keeps the newest 200 of 250 additions, ignores a repeated event id and writes the stored form", async () => {
    const { storage, values } = mapStorage();
    const queue = new DiagnosticsQueue({ storage });
    for (let i = 0; i < 250; i++) void queue.add(queuedEntry(`e${i}`));
    void queue.add(queuedEntry("e249", { key: "other" }));
    await queue.settled();
    const value = stored(values);
    expect(value.v).toBe(1);
    expect(value.entries).toHaveLength(200);
    expect(value.entries[0].event.eventId).toBe("e50");
    expect(value.entries.at(-1)).toMatchObject({ key: "Error|failed e249|" });
  });

  it("holds the stored text within its budget, oldest entries dropped first", async () => {
    const { storage, values } = mapStorage();
    const queue = new DiagnosticsQueue({ storage });
    const bulky = "x".repeat(100_000);
    for (let i = 0; i < 15; i++) await queue.add(queuedEntry(`big${i}`, { event: { rawStack: bulky } }));
    const text = values.get(QUEUE_STORAGE_KEY)!;
    expect(text.length).toBeLessThanOrEqual(QUEUE_MAX_CHARS);
    const kept = ids(JSON.parse(text).entries);
    expect(kept.at(-1)).toBe("big14");
    expect(kept.length).toBeGreaterThanOrEqual(9);
    expect(kept[0]).toBe(`big${15 - kept.length}`);
    expect(ids(await queue.list())).toEqual(kept);
  });

  it("adopts only entries captured while signed out, and writes nothing when there are none", async () => {
    const { storage, state } = mapStorage();
    const queue = new DiagnosticsQueue({ storage });
    await queue.add(queuedEntry("mine", { account: null }));
    await queue.add(queuedEntry("theirs", { account: "user-2" }));
    await queue.adopt("user-1");
    expect((await queue.list()).map((entry) => entry.account)).toEqual(["user-1", "user-2"]);
    const writes = state.writes;
    await queue.adopt("user-3");
    expect(state.writes).toBe(writes);
  });

  it("carries the queue in memory when storage refuses writes and reads nothing", async () => {
    const { storage, state, values } = mapStorage();
    state.failWrites = true;
    state.failReads = true;
    const queue = new DiagnosticsQueue({ storage });
    await queue.add(queuedEntry("a"));
    await queue.add(queuedEntry("b"));
    await queue.remove(new Set(["a"]));
    expect(ids(await queue.list())).toEqual(["b"]);
    expect(values.size).toBe(0);
  });

  it("reads the older stored value when writes fail while it stays readable", async () => {
    const { storage, state } = mapStorage();
    const queue = new DiagnosticsQueue({ storage });
    await queue.add(queuedEntry("a"));
    state.failWrites = true;
    await queue.add(queuedEntry("b"));
    expect(ids(await queue.list())).toEqual(["a"]);
  });

  it("runs changes in call order, so an add made while a read is pending lands in the next read", async () => {
    const { storage } = mapStorage();
    const gates: (() => void)[] = [];
    const gated = {
      ...storage,
      getItem: async (key: string) => {
        await new Promise<void>((resolve) => gates.push(resolve));
        return storage.getItem(key);
      },
    };
    const queue = new DiagnosticsQueue({ storage: gated });
    const first = queue.list();
    const added = queue.add(queuedEntry("late"));
    const second = queue.list();
    const openNext = async () => {
      await vi.waitFor(() => expect(gates.length).toBeGreaterThan(0));
      gates.shift()!();
    };
    await openNext();
    expect(ids(await first)).toEqual([]);
    await openNext();
    await added;
    await openNext();
    expect(ids(await second)).toEqual(["late"]);
  });

  it("goes on after a change whose storage read throws", async () => {
    const { storage } = mapStorage();
    let throwOnce = true;
    const queue = new DiagnosticsQueue({
      storage: {
        ...storage,
        getItem: (key) => {
          if (throwOnce) {
            throwOnce = false;
            throw new Error("storage is gone");
          }
          return storage.getItem(key);
        },
      },
    });
    await queue.add(queuedEntry("a"));
    expect(ids(await queue.list())).toEqual(["a"]);
  });
});
