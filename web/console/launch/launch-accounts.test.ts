import { describe, expect, it } from "vitest";

import type { AiAccount } from "../session/provider-labels.ts";
import { accountListTexts, accountSections, offeredAccounts, toLaunchAccount, type AccountSources } from "./launch-accounts.ts";

const account = (id: string, overrides: Partial<AiAccount> = {}): AiAccount =>
  ({ id, name: id, provider: "openai", authMethod: "openai-api-key", ownerScope: "user", state: "active", limit: null, ...overrides }) as AiAccount;

const sources = (overrides: Partial<AccountSources> = {}): AccountSources => ({
  visible: [],
  canListOrgConnections: true,
  project: [],
  policy: { projectId: "p1", allowPersonal: true, defaultConnectionId: "", updatedAt: "" },
  personalDefaults: [],
  ...overrides,
});

describe("offered AI accounts", () => {
  const mine = account("mine");
  const team = account("team", { ownerScope: "organization" });
  const other = account("other-team", { ownerScope: "organization" });
  const broken = account("broken", { state: "reauth-required" });

  it.each([
    ["the project's accounts and the user's own, each once, only usable", sources({ project: [team, mine], visible: [mine, other, broken] }), ["team", "mine"]],
    ["no personal accounts when the policy forbids them", sources({ project: [team], visible: [mine], policy: { projectId: "p1", allowPersonal: false, defaultConnectionId: "", updatedAt: "" } }), ["team"]],
  ])("are %s", (_name, input, ids) => {
    expect(offeredAccounts(input).map((entry) => entry.id)).toEqual(ids);
  });

  it("groups a harness's accounts, with visible organisation accounts the project lacks apart", () => {
    const claude = account("claude", { provider: "anthropic", authMethod: "anthropic-api-key" });
    const sections = accountSections("codex", sources({ project: [team], visible: [mine, other, claude, broken] }));
    expect([sections.mine, sections.organisation, sections.notAdded].map((rows) => rows.map((entry) => entry.id))).toEqual([["mine"], ["team"], ["other-team"]]);
  });

  it("knows which harnesses an account runs", () => {
    expect(toLaunchAccount(account("key")).harnesses).toContain("codex");
    expect(toLaunchAccount(account("key")).harnesses).not.toContain("claude-code");
  });
});

describe("the account list's texts", () => {
  const mine = account("mine", { name: "My key" });
  const team = account("team", { name: "Team key", ownerScope: "organization" });
  const sections = { mine: [mine], organisation: [team], notAdded: [] };
  const none = { mine: [], organisation: [], notAdded: [] };
  const state = { choice: "", resolved: "", effectiveDefault: "", anyAccount: true, sections };

  it.each([
    ["a chosen account", { ...state, choice: "team", resolved: "team", effectiveDefault: "mine" }, "Team key", "My key"],
    ["a resolved default", { ...state, resolved: "mine", effectiveDefault: "mine" }, "My key", "My key"],
    ["accounts without a default", state, "Account required", "Pick an account, or set your default in project settings."],
    ["accounts, none for this harness", { ...state, sections: none }, "Account required", "No AI account here can run Codex."],
    ["no accounts at all", { ...state, anyAccount: false, sections: none }, "Account required", "No AI account is available yet."],
  ])("with %s", (_name, input, label, hint) => {
    expect(accountListTexts("codex", input)).toMatchObject({ label, defaultHint: hint });
  });

  it("heads only the groups that have rows", () => {
    expect(accountListTexts("codex", { ...state, sections: { ...none, organisation: [team] } }).groups.map((group) => group.heading)).toEqual(["Organization accounts"]);
  });
});
