import { describe, expect, it } from "vitest";

import { threadOf } from "./test-support/thread-runtime-probe.tsx";
import type { ThreadRecord } from "./thread-record.ts";

describe("ThreadRecord", () => {
  it("is drawn by the library's external-store runtime", () => {
    const records: ThreadRecord[] = [
      { id: "u1", role: "user", content: [{ type: "text", text: "fix the bug" }] },
      {
        id: "a1",
        role: "assistant",
        content: [
          { type: "reasoning", text: "looking" },
          { type: "tool-call", toolCallId: "t1", toolName: "read", args: {}, argsText: "{}" },
          { type: "data-plan", data: { entries: [] } },
        ],
        status: { type: "complete", reason: "stop" },
      },
      { id: "s1", role: "system", content: [{ type: "text", text: "Conversation compacted" }] },
    ];
    const thread = threadOf({ messages: records, convertMessage: (record) => record });
    expect(thread.map((message) => [message.id, message.role, message.content.length])).toEqual([
      ["u1", "user", 1],
      ["a1", "assistant", 3],
      ["s1", "system", 1],
    ]);
  });
});
