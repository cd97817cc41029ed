import { describe, expect, it } from "vitest";

import { lastAgentMessageId, withAttention } from "./attention-entries.ts";
import type { AskUserItem, PlanReviewItem, UrlElicitationItem } from "./session-state.ts";
import { agentMessage, eventMessage, tool, userMessage } from "./test-support/transcript-fixtures.ts";
import { EMPTY_STATE } from "./test-support/thread-pipeline.ts";
import { createThreadConverter } from "./thread-converter.ts";

const PLAN = "1. Read the parser and find where the tokens are dropped.\n2. Fix it and add a regression test for it.";

function review(markdown: string, key = "r1"): PlanReviewItem {
  return {
    key,
    state: "pending",
    request: {
      requestId: key,
      toolCallId: "",
      title: "Proposed plan",
      proposal: { proposalId: key, markdown, entries: [], source: "assistant" },
      options: [],
      raw: {},
      forcePrompt: false,
      transition: "exit_plan_mode",
    },
  };
}
const question: AskUserItem = { key: "q1", state: "sending", request: { requestId: "q1", question: "Which branch?", options: ["main", "dev"] }, answer: ["main", "dev"] };
const signIn: UrlElicitationItem = {
  key: "u1",
  state: "failed",
  error: "Could not open.",
  request: { requestId: "u1", elicitationId: "e1", message: "Sign in to GitHub", url: "https://github.com/login" },
};

describe("withAttention", () => {
  it("follows the messages with plan reviews, questions and sign-ins, each entry kept per item", () => {
    const messages = [userMessage("plan it"), agentMessage(["Here is a plan."])];
    const state = { ...EMPTY_STATE, planReviews: [review(PLAN)], askUsers: [question], urlElicitations: [signIn] };
    const first = withAttention(messages, state);
    expect(first.slice(0, 2)).toEqual(messages);
    expect(first.slice(2).map((entry) => ("kind" in entry && "item" in entry ? entry.kind : ""))).toEqual([
      "plan_review",
      "ask_user",
      "url_elicitation",
    ]);
    const again = withAttention([...messages], state);
    expect(again.slice(2)).toEqual(first.slice(2));
    again.slice(2).forEach((entry, index) => expect(entry).toBe(first[index + 2]));
    expect(withAttention(messages, EMPTY_STATE)).toBe(messages);
  });

  const quotedCases: ReadonlyArray<[string, string[], string, boolean]> = [
    ["the reply holds the plan in plan tags", [`<proposed_plan>\n${PLAN}\n</proposed_plan>`], PLAN, true],
    ["an unclosed plan tag", [`Plan:\n<proposed_plan>\n${PLAN}`], PLAN, true],
    ["whitespace differs", [PLAN.replace(/\n/g, "\n\n   ")], PLAN, true],
    ["a short plan is never quoted", ["Fix it."], "Fix it.", false],
    ["the reply says something else", ["I will look around first."], PLAN, false],
  ];
  it.each(quotedCases)("quoted: %s", (_name, replies, markdown, quoted) => {
    const messages = [userMessage("plan it"), ...replies.map((reply) => agentMessage([reply]))];
    expect(withAttention(messages, { ...EMPTY_STATE, planReviews: [review(markdown)] }).at(-1)).toMatchObject({
      kind: "plan_review",
      quoted,
    });
  });

  it("does not look past the last prompt for the plan", () => {
    const messages = [agentMessage([PLAN]), userMessage("and now?")];
    expect(withAttention(messages, { ...EMPTY_STATE, planReviews: [review(PLAN)] }).at(-1)).toMatchObject({ quoted: false });
  });

  it("splits a user message that carries tool calls, once per message", () => {
    const stored = userMessage(["see the result", tool("call_1")], { id: "u1" });
    const [prompt, tools] = withAttention([stored], EMPTY_STATE);
    expect(prompt).toMatchObject({ id: "u1", author: "user", blocks: [{ kind: "text" }] });
    expect(tools).toMatchObject({ id: "u1:tools", author: "assistant", blocks: [{ kind: "tool" }] });
    expect(withAttention([stored], EMPTY_STATE)[1]).toBe(tools);
  });

  it("converts the entries into one-part assistant records", () => {
    const convert = createThreadConverter();
    const context = { permissions: [], decisions: {}, lastAssistantId: "", turnActive: false, lastStopReason: null };
    const entries = withAttention([], { ...EMPTY_STATE, planReviews: [review(PLAN)], askUsers: [question], urlElicitations: [signIn] });
    const records = entries.map((entry) => convert(entry, context));
    expect(records.map((record) => [record.id, record.role, record.metadata?.custom?.["attention"]])).toEqual([
      ["plan-review-r1", "assistant", "plan_review"],
      ["ask-user-q1", "assistant", "ask_user"],
      ["url-elicitation-u1", "assistant", "url_elicitation"],
    ]);
    expect(records[1]?.content).toEqual([
      {
        type: "data-ask-user",
        data: { key: "q1", requestId: "q1", question: "Which branch?", options: ["main", "dev"], state: "sending", answer: "main, dev" },
      },
    ]);
    expect(records[2]?.content).toMatchObject([{ data: { state: "failed", error: "Could not open.", url: "https://github.com/login" } }]);
    expect(convert(entries[0]!, context)).toBe(records[0]);
  });
});

describe("lastAgentMessageId", () => {
  it("walks back past system notes to the last agent message, stopping at a prompt", () => {
    const reply = agentMessage(["Done."], { id: "a1" });
    expect(lastAgentMessageId([userMessage("go"), reply, eventMessage({ kind: "compacted" })])).toBe("a1");
    expect(lastAgentMessageId([reply, userMessage("again")])).toBe("");
    expect(lastAgentMessageId([])).toBe("");
  });
});
