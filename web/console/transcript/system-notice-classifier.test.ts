import { describe, expect, it } from "vitest";

import type { TranscriptMessage } from "./transcript-message.ts";
import type { ReconciliationTexts } from "../session/reconciliation-texts.ts";
import { noticeTexts, refusedPromptText, sessionNoticeText, type SessionNoticeFields } from "./session-notice-text.ts";
import {
  isAccountMovedNotice,
  isDelegationQuestion,
  isDelegationResult,
  isReclaimNotice,
  workflowStageLabel,
  workflowStageOf,
} from "./system-notice-classifier.ts";

function prompt(texts: readonly string[], extra: Partial<TranscriptMessage> = {}): TranscriptMessage {
  return {
    id: "m1",
    author: "user",
    blocks: texts.map((text) => ({ kind: "text" as const, text })),
    createdAt: "2026-01-01T00:00:00Z",
    ...extra,
  };
}

const STAGE = (role: string, stage: string, iteration: number | string) =>
  `You are the ${role} in an Mirtolex workflow run (stage "${stage}", iteration ${iteration}).`;

describe("injected notices", () => {
  const cases: ReadonlyArray<[string, (message: TranscriptMessage) => boolean, string]> = [
    ["reclaim", isReclaimNotice, "The machine this session ran on was replaced. Carry on."],
    ["account moved", isAccountMovedNotice, "Your previous turn stopped because the AI account was moved."],
    ["delegation result", isDelegationResult, "A task you delegated has finished.\n[mzx-orchestrate …]"],
    ["delegation question", isDelegationQuestion, "A task you delegated is waiting for an answer."],
  ];
  it.each(cases)("recognises a %s notice only when the platform wrote it", (_name, test, text) => {
    expect(test(prompt(["context", text]))).toBe(true);
    expect(test(prompt([text], { authorUserId: "user_1" }))).toBe(false);
    expect(test(prompt([text], { author: "assistant" }))).toBe(false);
    expect(test(prompt([`Quoted: ${text}`]))).toBe(false);
    expect(test({ ...prompt([]), blocks: [{ kind: "thought", text }] })).toBe(false);
  });
});

describe("workflowStageOf and workflowStageLabel", () => {
  const cases: ReadonlyArray<[string, string, string | undefined]> = [
    ["a first round", `${STAGE("engineer", "engineer", 1)}\nDo the work.`, "Round 1 · Engineer"],
    [
      "fixing plan checks after qa",
      `${STAGE("engineer", "engineer", 2)}\n### Iteration 1, qa\nVerdict: fail\nFailing verifiers: plan:lint, plan:types`,
      "Round 2 · Engineer · fixing lint and types",
    ],
    [
      "three plan checks",
      `${STAGE("engineer", "engineer", 2)}\n### Iteration 1, qa\nVerdict: fail\nFailing verifiers: plan:a, plan:b, plan:c`,
      "Round 2 · Engineer · fixing a, b and c",
    ],
    [
      "four plan checks",
      `${STAGE("engineer", "engineer", 2)}\n### Iteration 1, qa\nVerdict: fail\nFailing verifiers: plan:a, plan:b, plan:c, plan:d`,
      "Round 2 · Engineer · fixing 4 failed checks",
    ],
    [
      "one verifier line",
      `${STAGE("engineer", "engineer", 3)}\n### Iteration 2, qa (commit 0abc12)\nVerdict: fail\nVerifier \`unit\` failed (exit 2, timed out): boom`,
      "Round 3 · Engineer · fixing the unit check",
    ],
    [
      "qa failure without names",
      `${STAGE("engineer", "engineer", 2)}\n### Iteration 1, qa\nVerdict: fail`,
      "Round 2 · Engineer · fixing failed checks",
    ],
    [
      "review feedback",
      `${STAGE("engineer", "engineer", 2)}\n### Iteration 1, reviewer\nVerdict: changes_requested`,
      "Round 2 · Engineer · addressing review feedback",
    ],
    [
      "the gate's feedback",
      `${STAGE("engineer", "engineer", 2)}\n### Iteration 1, gate\nVerdict: changes_requested`,
      "Round 2 · Engineer · addressing the gate's feedback",
    ],
    [
      "a heading of an older round",
      `${STAGE("engineer", "engineer", 3)}\n### Iteration 1, reviewer\nVerdict: changes_requested`,
      "Round 3 · Engineer",
    ],
    [
      "only the last heading counts",
      `${STAGE("engineer", "engineer", 2)}\n### Iteration 1, reviewer\nVerdict: changes_requested\n### Iteration 1, qa\nVerdict: pass`,
      "Round 2 · Engineer",
    ],
    [
      "focus only for engineers",
      `${STAGE("qa_lead", "qa", 2)}\n### Iteration 1, qa\nVerdict: fail`,
      "Round 2 · QA lead",
    ],
    ["a readable role", `${STAGE("senior-pm reviewer", "plan", 4)}`, "Round 4 · Senior PM reviewer"],
    [
      "resumed after a restart",
      `The agent process was restarted while you were working on this stage.\r\n\r\n${STAGE("engineer", "engineer", 1)}`,
      "Round 1 · Engineer · resumed after a restart",
    ],
    ["a restart without a blank line", `The agent process was restarted while you were working on this stage.`, undefined],
    ["iteration 0", STAGE("engineer", "engineer", 0), undefined],
    ["a blank role", STAGE(" ", "engineer", 1), undefined],
    ["text after the first line's end", `${STAGE("engineer", "engineer", 1)} Extra`, undefined],
    ["an upper-case stage", STAGE("engineer", "Engineer", 1), undefined],
    ["an ordinary prompt", "fix the bug", undefined],
  ];
  it.each(cases)("%s", (_name, text, label) => {
    const stage = workflowStageOf(prompt([text]));
    expect(stage && workflowStageLabel(stage)).toBe(label);
  });

  it("joins the text blocks and ignores prompts a person wrote", () => {
    const blocks = [STAGE("engineer", "engineer", 2), "### Iteration 1, reviewer\nVerdict: changes_requested"];
    expect(workflowStageOf(prompt(blocks))).toEqual({
      role: "engineer",
      stage: "engineer",
      iteration: 2,
      focus: "addressing review feedback",
      resumed: false,
    });
    expect(workflowStageOf(prompt(blocks, { authorUserId: "user_1" }))).toBeUndefined();
  });
});

describe("session notice texts", () => {
  const cases: ReadonlyArray<[string, SessionNoticeFields, string, string]> = [
    ["mode rejected", { level: "warning", code: "mode_rejected" }, "The agent didn't switch modes.", "warning"],
    [
      "named server",
      { level: "error", code: "mcp_server_init_failure", serverName: "github" },
      "The github MCP server didn't start, so its tools aren't available.",
      "error",
    ],
    [
      "unnamed server",
      { level: "warning", code: "mcp_oauth_request", serverName: " " },
      "One of the agent's MCP servers needs authorization, so its tools aren't available.",
      "warning",
    ],
    ["unknown code", { level: "info", code: "constructor" }, "Something went wrong in the session.", "warning"],
    ["guardrail without explainer", { level: "error", code: "guardrail_refused" }, "Something went wrong in the session.", "error"],
  ];
  it.each(cases)("%s", (_name, notice, text, tone) => {
    expect(sessionNoticeText(notice)).toEqual({ text, tone });
  });

  it("words a guardrail refusal through the explainer it is given", () => {
    const notice: SessionNoticeFields = { level: "error", code: "guardrail_refused", rule: "allowed_models" };
    expect(sessionNoticeText(notice, () => "Your organization's guardrails don't allow this.").text).toBe(
      "Your organization's guardrails don't allow this.",
    );
  });

  it("quotes a refused prompt, cut after 79 characters", () => {
    expect(refusedPromptText("  fix\n the   bug ", "Busy.")).toBe('Not sent: "fix the bug". Busy.');
    expect(refusedPromptText("x".repeat(80))).toBe(`Not sent: "${"x".repeat(80)}". The agent did not accept this message.`);
    expect(refusedPromptText("😀".repeat(81), "")).toBe(
      `Not sent: "${"😀".repeat(79)}…". The agent did not accept this message.`,
    );
    expect(refusedPromptText("   ", "Busy.")).toBe("Not sent. Busy.");
  });

  it("are the texts the session controller takes", () => {
    const texts: ReconciliationTexts = noticeTexts(() => "Not allowed here.");
    expect(texts.refusedPromptNote("fix it", undefined)).toBe('Not sent: "fix it". The agent did not accept this message.');
    expect(texts.sessionNoticeText({ level: "error", code: "guardrail_refused", message: "refused" })).toBe("Not allowed here.");
  });
});
