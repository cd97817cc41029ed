import { describe, expect, it } from "vitest";

import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { promptHistory } from "./prompt-history.ts";

let serial = 0;
const user = (texts: string[], authorUserId?: string): TranscriptMessage => ({
  id: `m${(serial += 1)}`,
  author: "user",
  createdAt: "",
  blocks: texts.map((text) => ({ kind: "text", text })),
  ...(authorUserId ? { authorUserId } : {}),
});

describe("promptHistory", () => {
  it("keeps my prompts and authorless ones, newest first, without blanks or repeats", () => {
    const messages: TranscriptMessage[] = [
      user(["first"]),
      user(["from someone else"], "other"),
      { ...user(["reply"]), author: "assistant" },
      user(["two", " ", "parts"], "me"),
      user(["   "]),
      user(["first"]),
      user(["newest"], "me"),
    ];
    expect(promptHistory(messages, "me")).toEqual(["newest", "first", "two\n\nparts"]);
  });

  it("keeps at most 100 texts", () => {
    const messages = Array.from({ length: 150 }, (_, index) => user([`p${index}`]));
    const history = promptHistory(messages, "me");
    expect(history).toHaveLength(100);
    expect(history[0]).toBe("p149");
  });
});
