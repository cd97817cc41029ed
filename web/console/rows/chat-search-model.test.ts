import { describe, expect, it } from "vitest";

import type { ThreadRecord } from "../transcript/thread-record.ts";
import { counterText, findHits, foldCase, MAX_HITS } from "./chat-search-model.ts";
import { textsOf } from "./record-fields.ts";
import { assistantRecord, longSession, systemRecord, userRecord } from "./test-support/records.ts";

// One message at a time, every hit, then the newest 500: what the search must find.
function referenceHits(records: readonly ThreadRecord[], query: string) {
  const needle = foldCase(query);
  const hits: [string, number, number][] = [];
  records.forEach((record) => {
    if (record.role !== "user" && record.role !== "assistant") return;
    const lower = foldCase(textsOf(record).join("\n"));
    let occurrence = 0;
    for (let at = lower.indexOf(needle); at !== -1; at = lower.indexOf(needle, at + needle.length)) hits.push([String(record.id), occurrence++, at]);
  });
  return hits.slice(Math.max(0, hits.length - MAX_HITS)).map(([id, occurrence]) => [id, occurrence]);
}
const shapeOf = (records: readonly ThreadRecord[], query: string) => findHits(records, query).map((hit) => [hit.messageId, hit.occurrence]);

describe("find in conversation", () => {
  it("keeps the newest 500 of 600 hits spread over the session, oldest first", () => {
    // 300 messages with the word twice each: the first 50 messages' hits are the ones dropped.
    const records = Array.from({ length: 300 }, (_, index) =>
      (index % 2 ? assistantRecord : userRecord)(`m${index}`, `Needle at ${index}, and again needle.`),
    );
    const hits = findHits(records, "needle");
    expect(hits).toHaveLength(MAX_HITS);
    expect(hits[0]).toMatchObject({ messageId: "m50", occurrence: 0 });
    expect(hits.at(-1)).toMatchObject({ messageId: "m299", occurrence: 1, position: (299 / 300) * 100 });
    expect(hits.map((hit) => hit.messageIndex)).toEqual([...hits.map((hit) => hit.messageIndex)].sort((a, b) => a - b));
    expect(counterText(hits.length - 1, hits.length)).toBe("500/500");
    expect(counterText(-1, 0)).toBe("0");
  });

  it("matches a plain, case-insensitive substring of user and assistant text only", () => {
    const records = [
      userRecord("u", "Does a.*b match? A.*B does."),
      assistantRecord("a", "no pattern here: aXXb"),
      systemRecord("s", "a.*b in a note"),
    ];
    expect(findHits(records, "a.*b").map((hit) => [hit.messageId, hit.match])).toEqual([
      ["u", "a.*b"],
      ["u", "A.*B"],
    ]);
    expect(findHits(records, "(")).toEqual([]);
    expect(findHits(records, "")).toEqual([]);
  });

  it("keeps 36 characters of cleaned context each side, marking the cuts", () => {
    const text = `${"x".repeat(50)} some **bold**  and \`code\`\n\nthe TARGET word then ${"y".repeat(50)}`;
    const [hit] = findHits([assistantRecord("a", text)], "target");
    expect(hit).toMatchObject({ match: "TARGET" });
    expect(hit!.before).toBe("…xxxx some bold and code the ");
    expect(hit!.after.endsWith("…")).toBe(true);
    expect(hit!.after.startsWith(" word then y")).toBe(true);
    const [whole] = findHits([userRecord("u", "just target")], "TARGET");
    expect([whole!.before, whole!.after]).toEqual(["just ", ""]);
  });

  it("keeps offsets when lower-casing changes a character's length", () => {
    const [hit] = findHits([userRecord("u", "İstanbul needle")], "needle");
    expect(hit!.match).toBe("needle");
  });

  it("finds what a scan of each message finds, over a long session and as it changes", () => {
    // About 170 KB of text: several chunks, with a system note between the messages.
    const records = longSession(1_500, { word: "needle", wordEvery: 7 });
    records.splice(700, 0, systemRecord("note", "needle in a note"));
    const queries = ["needle", "NEEDLE", "build", "ld b", "h\nt", "merge merge", "zzz", "d\u0000b"];
    const check = (list: readonly ThreadRecord[]) => {
      for (const query of queries) expect([query, shapeOf(list, query)]).toEqual([query, referenceHits(list, query)]);
    };
    check(records);
    // Streaming on: the last message grows and new ones arrive.
    const grown = [...records.slice(0, -1), assistantRecord("last", "fresh needle, needle"), userRecord("next", "one more needle")];
    check(grown);
    expect(shapeOf(grown, "needle").slice(-3)).toEqual([["last", 0], ["last", 1], ["next", 0]]);
    // An early message edited in a list that keeps every other record.
    const edited = grown.map((record, index) => (index === 3 ? userRecord("edited", "needle haystack needle") : record));
    check(edited);
    expect(findHits(edited, "haystack").map((hit) => hit.messageId)).toEqual(["edited"]);
  });

  it("never counts a match that runs from one message into the next", () => {
    const records = [userRecord("a", "ends with nee"), assistantRecord("b", "dle starts this"), userRecord("c", "")];
    expect(findHits(records, "nee\u0000dle")).toEqual([]);
    expect(findHits(records, "needle")).toEqual([]);
    expect(findHits([...records, userRecord("d", "nee\u0000dle inside")], "nee\u0000dle").map((hit) => hit.messageId)).toEqual(["d"]);
  });
});
