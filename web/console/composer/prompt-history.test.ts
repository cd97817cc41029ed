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

const RECLAIM = "The machine this session ran on was replaced, so the agent lost its place.";
const ACCOUNT_MOVED = "Your previous turn stopped because the AI account ran out of credit.";
const STAGE = 'You are the engineer in an Mirtolex workflow run (stage "engineer", iteration 1).\nBuild it.';
const RESTARTED_STAGE = `The agent process was restarted while you were working on this stage.\n\n${STAGE}`;
const DELEGATION_RESULT = "A task you delegated has finished.\n[mzx-orchestrate task=dtk_0123456789abcdef child=run_0123456789abcdef]";
const DELEGATION_QUESTION = "A task you delegated is waiting for an answer.\nTitle: Fix it";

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

  it("counts 100 distinct texts past repeats and skipped notices", () => {
    const messages = Array.from({ length: 120 }, (_, index) => [user([`p${index}`]), user([`p${index}`]), user([RECLAIM])]).flat();
    const history = promptHistory(messages, "me");
    expect(history).toHaveLength(100);
    expect(history.slice(0, 2)).toEqual(["p119", "p118"]);
    expect(history.at(-1)).toBe("p20");
  });

  // What the platform writes into a thread is skipped only when no one is its author: a user may
  // type the same words.
  it.each([
    ["a reclaim notice", RECLAIM],
    ["an account-moved notice", ACCOUNT_MOVED],
    ["a workflow-stage prompt", STAGE],
    ["a workflow-stage prompt resumed after a restart", RESTARTED_STAGE],
    ["a delegation result", DELEGATION_RESULT],
    ["a delegation question", DELEGATION_QUESTION],
  ])("skips %s without an author, keeps it typed by me", (_name, text) => {
    expect(promptHistory([user(["kept"]), user([text])], "me")).toEqual(["kept"]);
    expect(promptHistory([user(["kept"]), user([text], "me")], "me")).toEqual([text, "kept"]);
  });

  it("keeps nothing authored by others when I am unknown", () => {
    expect(promptHistory([user(["mine?"], "someone"), user(["platform-free"])], undefined)).toEqual(["platform-free"]);
  });
});
