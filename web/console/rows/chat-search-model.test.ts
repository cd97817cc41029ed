import { describe, expect, it } from "vitest";

import { counterText, findHits, MAX_HITS } from "./chat-search-model.ts";
import { assistantRecord, systemRecord, userRecord } from "./test-support/records.ts";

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
});
