import { describe, expect, it } from "vitest";

import {
  accountNotice,
  accountReadiness,
  harnessAccountStatus,
  limitReading,
  modelDescription,
  olderModelIds,
  type AccountLimit,
} from "./picker-rules.ts";
import { makeModel } from "./test-support/launch-fixtures.ts";

describe("model descriptions", () => {
  it.each([
    ["kiro", "auto", "Auto", "", "Kiro picks the model"],
    ["cursor", "x", "Auto (fast)", "", "Cursor picks the model"],
    ["zorvo", "auto", "Whatever", "", "Picks a model per task"],
    ["claude-code", "opus", "Opus 4.1", "", "Hardest tasks"],
    ["claude-code", "sonnet", "Sonnet 4.5", "", "Everyday coding"],
    ["codex", "g", "GPT-5 Codex", "", "Tuned for code"],
    ["codex", "g", "GPT-5.1 mini", "", "Fast and light"],
    ["antigravity", "g", "Gemini 3 Flash", "", "Fast Gemini"],
    ["cursor", "c", "Composer 1", "", "Cursor's own model"],
    ["codex", "o", "Orca 2", "400K", "400K context"],
    ["codex", "o", "Orca 2", "", ""],
  ])("%s %s labelled %j reads %j", (harness, id, label, window, expected) => {
    expect(modelDescription(harness, makeModel({ id, label, contextWindowLabel: window }))).toBe(expected);
  });
});

describe("older models", () => {
  const models = [
    makeModel({ id: "opus-41", label: "Opus 4.1" }),
    makeModel({ id: "opus-4", label: "Opus 4" }),
    makeModel({ id: "sonnet-45", label: "Sonnet 4.5" }),
  ];
  it("fold a lower version of a family", () => {
    expect([...olderModelIds(models, new Set())]).toEqual(["opus-4"]);
  });
  it("keep a default, the chosen and the configured model in view", () => {
    expect(olderModelIds(models, new Set(["opus-4"])).size).toBe(0);
    expect(olderModelIds([...models.slice(0, 1), { ...models[1]!, isDefault: true }], new Set()).size).toBe(0);
  });
  it("compare versions part by part, missing parts as 0", () => {
    const versions = [makeModel({ id: "a", label: "Haiku 4.10" }), makeModel({ id: "b", label: "Haiku 4.9" }), makeModel({ id: "c", label: "Haiku 4" })];
    expect([...olderModelIds(versions, new Set())].sort()).toEqual(["b", "c"]);
  });
});

describe("limit readings", () => {
  const now = Date.parse("2026-03-01T12:00:00Z");
  const limit = (fields: Partial<AccountLimit>): AccountLimit => ({ status: "ok", utilization: 0, resetsAt: "", exhaustedUntil: "", creditsUsed: 0, ...fields });
  it.each([
    ["a Kiro Pro key", { authMethod: "kiro-api-key", planTier: "kiro_pro", limit: limit({ creditsUsed: 250, resetsAt: "2026-03-01T14:00:00Z" }) }, { tone: "ok", percent: 25 }, /^250 of 1,000 credits · resets in /],
    ["a Kiro key of unknown tier", { authMethod: "kiro-api-key", limit: limit({ status: "unknown", creditsUsed: 12.345 }) }, { tone: "ok" }, /^12\.3 credits used this month$/],
    ["an exhausted Kiro key", { authMethod: "kiro-api-key", planTier: "kiro_free", limit: limit({ status: "exhausted", creditsUsed: 50 }) }, { tone: "exhausted", percent: 100 }, /^Limit reached · 50 of 50 credits$/],
    ["a key at 42 %", { authMethod: "openai-api-key", limit: limit({ status: "warning", utilization: 0.42 }) }, { tone: "warning", percent: 42 }, /^42% used$/],
    ["an exhausted key", { authMethod: "openai-api-key", limit: limit({ status: "exhausted", utilization: 0.7, exhaustedUntil: "2026-03-01T13:00:00Z" }) }, { tone: "exhausted", percent: 100 }, /^Limit reached · resets in /],
    ["a reset in the past", { authMethod: "openai-api-key", limit: limit({ status: "exhausted", exhaustedUntil: "2026-03-01T11:00:00Z" }) }, { tone: "ok", percent: 0 }, /^Reset since the last reading$/],
  ] as const)("%s", (_name, account, fields, text) => {
    const reading = limitReading(account, now, "en-US");
    expect(reading).toMatchObject(fields);
    expect(reading!.text).toMatch(text);
  });

  it("has none without a limit or with an unknown one", () => {
    expect(limitReading({ authMethod: "openai-api-key" }, now)).toBeNull();
    expect(limitReading({ authMethod: "openai-api-key", limit: limit({ status: "unknown" }) }, now)).toBeNull();
    expect(limitReading({ authMethod: "kiro-api-key", planTier: "kiro_pro", limit: limit({ status: "unknown" }) }, now)).toBeNull();
  });
});

describe("account readiness and status", () => {
  it.each([
    [{ state: "reauth-required", failureReason: "disconnected", authMethod: "openai-chatgpt" }, { ready: false, reason: "Disconnected", action: "Sign in again" }],
    [{ state: "reauth-required", failureReason: "disconnected", authMethod: "openai-api-key" }, { ready: false, reason: "Disconnected", action: "Replace key" }],
    [{ state: "expiring", failureReason: "", authMethod: "openai-api-key" }, { ready: true }],
    [{ state: "validating", failureReason: "", authMethod: "openai-api-key" }, { ready: false, reason: "Still checking", action: "View account" }],
    [{ state: "revoked", failureReason: "", authMethod: "anthropic-subscription" }, { ready: false, reason: "Needs sign-in", action: "Sign in again" }],
    [{ state: "error", failureReason: "", authMethod: "anthropic-api-key" }, { ready: false, reason: "Key rejected", action: "Replace key" }],
  ])("%j", (account, expected) => {
    expect(accountReadiness(account)).toEqual(expected);
  });

  const account = { name: "Team key", state: "active", failureReason: "", authMethod: "openai-api-key" };
  it.each([
    [{ hasAgent: false, loaded: true, account }, { text: "No agent", status: "none" }],
    [{ hasAgent: true, loaded: true, account: null }, { text: "No account", status: "none" }],
    [{ hasAgent: true, loaded: false, account: null }, { text: "Project default", status: "unknown" }],
    [{ hasAgent: true, loaded: true, account: { ...account, state: "pending" } }, { text: "Team key · Still checking", status: "limited" }],
    [{ hasAgent: true, loaded: true, account: { ...account, limit: { status: "exhausted", utilization: 1, resetsAt: "", exhaustedUntil: "", creditsUsed: 0 } } }, { text: "Team key · Limit reached", status: "limited" }],
    [{ hasAgent: true, loaded: true, account }, { text: "Team key", status: "ready" }],
  ] as const)("status %#", (input, expected) => {
    expect(harnessAccountStatus({ ...input, now: 0 })).toEqual(expected);
  });
});

describe("account notices", () => {
  const base = { harness: "codex", compatibleCount: 0, mayManage: false, unattachedOrganisationAccount: false, allowPersonal: true };
  it.each([
    [{ compatibleCount: 2 }, "Choose an AI account for this Codex session."],
    [{ mayManage: true, unattachedOrganisationAccount: true }, "Your organization has a Codex AI account, but it isn't added to this project."],
    [{ mayManage: true }, "No Codex AI account is available in this project yet."],
    [{ mayManage: true, allowPersonal: false }, "Add an organization AI account to this project to start a Codex session."],
    [{}, "No Codex AI account is available in this project yet."],
    [{ allowPersonal: false }, "Ask an organization admin to add a Codex AI account to this project."],
    [{ harness: "", compatibleCount: 1 }, "Choose an AI account for this selected agent session."],
  ])("%j", (fields, text) => {
    expect(accountNotice({ ...base, ...fields })).toBe(text);
  });
});
