import { describe, expect, it } from "vitest";

import { GuardrailExplainer, guardrailDuration } from "./guardrail-explainer.ts";

const G = "Your organization's guardrails";
const OWNER = " Ask the account owner if you need it.";

describe("GuardrailExplainer", () => {
  it.each([
    ["max_run_duration", "5400", ["7200"], `${G} allow sessions of up to 2 hours, and this agent is set to run for 1 hour 30 minutes.`],
    ["max_run_duration", "172800", ["86400"], `${G} allow sessions of up to 1 day, and this agent is set to run for 2 days.`],
    ["max_run_duration", "forever", ["2700"], `${G} allow sessions of up to 45 minutes, and this agent is set to run for forever.`],
    ["max_permission_mode", "bypass-permissions", ["accept-edits"], `${G} let an agent go no further than “Auto edits” without asking, and this asks for “Full access”.`],
    ["max_permission_mode", "acceptEdits", ["default"], `${G} let an agent go no further than “Ask first” without asking, and this asks for “Auto edits”.`],
    ["allowed_network_modes", "full", ["trusted"], `${G} don't allow “Full access” network access.`],
    ["allowed_network_modes", "npm.internal.example", [], `${G} don't allow reaching “npm.internal.example”, which a repository credential opens.`],
    ["allowed_harnesses", "codex", ["claude-code"], `${G} don't allow the Codex coding agent.`],
    ["allowed_models", "", ["m1"], `${G} only allow some models, so this agent needs one of them set.`],
    ["allowed_models", "ANTHROPIC_MODEL", [], `${G} don't allow the repository variable ANTHROPIC_MODEL while models are limited, because it can change the model.`],
    ["allowed_models", "gpt-x", [], `${G} don't allow the model “gpt-x”.`],
    ["allowed_mcp_servers", "github", [], `${G} don't allow the MCP server “github”.`],
    ["max_sandbox_size", "large", ["medium"], `${G} allow sandboxes up to Tuna, and this needs Shark.`],
    ["max_sandbox_size", "custom", ["small"], `${G} allow sandboxes up to Shrimp, and this needs a larger custom size.`],
    ["allowed_models", "settings.acp_args", [], `${G} don't allow agents to pass their own adapter arguments while permission modes or models are limited.`],
    ["max_permission_mode", "settings.acp_args", ["default"], `${G} don't allow agents to pass their own adapter arguments while permission modes or models are limited.`],
  ])("%s requesting %j", (rule, requested, allowed, sentence) => {
    expect(GuardrailExplainer({ rule, requested, allowed })).toBe(sentence + OWNER);
  });

  it.each(["max_gpu_count", "", "settings.acp_args"])("an unknown rule %j gives the generic sentence", (rule) => {
    expect(GuardrailExplainer({ rule, requested: "settings.acp_args", allowed: [] })).toBe(`${G} don't allow this.${OWNER}`);
  });

  it.each([
    ["60", "1 minute"],
    ["90", "2 minutes"],
    ["3600", "1 hour"],
    ["3661", "1 hour 1 minute"],
    ["7170", "2 hours"],
    ["0", "0 minutes"],
    ["-5", "-5"],
    ["1h", "1h"],
  ])("duration %s reads %s", (seconds, text) => expect(guardrailDuration(seconds)).toBe(text));
});

describe("guardrail notices of the chat channel", () => {
  it("word the refusal the session controller notes", async () => {
    const { noticeTexts } = await import("../transcript/session-notice-text.ts");
    const { guardrailNoticeText } = await import("./guardrail-explainer.ts");
    const texts = noticeTexts(guardrailNoticeText);
    expect(texts.sessionNoticeText({ level: "error", code: "guardrail_refused", rule: "max_run_duration", requested: "5400", allowed: "7200" })).toBe(
      `${G} allow sessions of up to 2 hours, and this agent is set to run for 1 hour 30 minutes.${OWNER}`,
    );
  });
});
