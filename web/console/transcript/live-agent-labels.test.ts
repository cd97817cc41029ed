import { describe, expect, it } from "vitest";

import { createAgentLabeler, labelModel, type AgentLabelSource } from "./live-agent-labels.ts";
import { agentMessage, userMessage } from "./test-support/transcript-fixtures.ts";

const storedReply = agentMessage(["Earlier."], { agent: { harness: "codex", model: "gpt-stored" } });

describe("live agent labels", () => {
  const modelCases: ReadonlyArray<[string, Partial<AgentLabelSource>, string]> = [
    ["the chat's current model", { currentModelId: "opus", routedModelId: "sonnet" }, "opus"],
    ["the routed model when the current one is auto", { currentModelId: "auto", routedModelId: "sonnet" }, "sonnet"],
    ["the latest stored model", { currentModelId: "", routedModelId: null, history: [storedReply] }, "gpt-stored"],
    ["the current id as the last resort", { currentModelId: "auto" }, "auto"],
    ["nothing known", {}, ""],
  ];
  it.each(modelCases)("names %s", (_name, source, model) => {
    expect(labelModel({ harness: "claude-code", history: [], ...source })).toBe(model);
  });

  it("labels only unlabelled live replies and keeps each copy", () => {
    const label = createAgentLabeler();
    const prompt = userMessage("go");
    const reply = agentMessage(["Working."]);
    const labelledBefore = agentMessage(["Mine."], { agent: { harness: "kiro", model: "k1" } });
    const history = [storedReply];
    const live = [prompt, reply, labelledBefore];
    const source = { harness: "claude-code", currentModelId: "opus", history };

    const first = label([...history, ...live], live, source);
    expect(first.map((message) => message.agent)).toEqual([
      storedReply.agent,
      undefined,
      { harness: "claude-code", model: "opus" },
      labelledBefore.agent,
    ]);
    expect(first[0]).toBe(storedReply);
    expect(first[3]).toBe(labelledBefore);

    const again = label([...history, ...live], live, { ...source, currentModelId: "sonnet" });
    expect(again[2]).toBe(first[2]);

    const unlabelled = [prompt, labelledBefore];
    expect(label(unlabelled, unlabelled, source)).toBe(unlabelled);
  });

  it("replaces a label given while the model was unknown", () => {
    const label = createAgentLabeler();
    const reply = agentMessage(["Working."]);
    const unknown = label([reply], [reply], { harness: "codex", currentModelId: "auto", history: [] });
    expect(unknown[0]?.agent).toEqual({ harness: "codex", model: "auto" });
    expect(label([reply], [reply], { harness: "codex", currentModelId: "", history: [] })[0]).toBe(unknown[0]);
    const known = label([reply], [reply], { harness: "codex", routedModelId: "gpt-5", history: [] });
    expect(known[0]?.agent).toEqual({ harness: "codex", model: "gpt-5" });
    expect(label([reply], [reply], { harness: "codex", currentModelId: "o3", history: [] })[0]).toBe(known[0]);
  });
});
