import { describe, expect, it } from "vitest";

import type { SandboxDetail } from "../../api/models/page-records.ts";
import {
  agentForModel,
  agentRepository,
  autoPickSandbox,
  canStart,
  customSpecText,
  defaultModel,
  effortState,
  focusHeldElsewhere,
  launchNotices,
  launchSandboxChoices,
  modeAfterAgentChange,
  modelLabel,
  normalizeRepositoryUrl,
  repositoryGate,
  splitModelKey,
  permissionModeOf,
  repositoryNameFromUrl,
  requestModel,
  resolveAccount,
  routeEffort,
  sandboxLabel,
  sandboxStaysCompatible,
  slotMeter,
  wantedSize,
  type AccountInputs,
  type LaunchAccount,
  type SandboxContext,
  type StartInputs,
} from "./launch-rules.ts";
import { makeAgent, makeModel, makePlan, makeSandbox, runningPlan } from "./test-support/launch-fixtures.ts";

describe("permission mode on agent change", () => {
  it.each([
    // chosen, next agent's mode, result
    [null, "auto", "auto"],
    [null, "unspecified", "default"],
    [null, "something-new", "default"],
    ["bypass-permissions", "accept-edits", "accept-edits"],
    ["bypass-permissions", "auto", "auto"],
    ["default", "bypass-permissions", "default"],
    ["accept-edits", "unspecified", "default"],
    ["auto", "auto", "auto"],
  ])("chosen %s, next agent %s gives %s", (chosen, next, expected) => {
    expect(modeAfterAgentChange(chosen, next)).toBe(expected);
  });

  it("reads an unknown mode as the default one", () => {
    expect(permissionModeOf("yolo")).toBe("default");
    expect(permissionModeOf(undefined)).toBe("default");
  });
});

describe("automatic sandbox pick", () => {
  const context: SandboxContext = { regionCode: "us", customSpec: false, defaultPreset: "" };
  const pick = (sandboxes: SandboxDetail[], wanted = "", ctx = context, requested = "") =>
    autoPickSandbox(launchSandboxChoices(sandboxes, requested, ctx), wanted, ctx);

  it.each([
    ["the newest started fitting sandbox", [makeSandbox({ id: "old", startedAt: "2026-01-01T09:00:00Z" }), makeSandbox({ id: "new", startedAt: "2026-01-01T11:00:00Z" })], "", "new"],
    ["none in another region", [makeSandbox({ id: "in", regionCode: "in" })], "", ""],
    ["none without a ready heartbeat", [makeSandbox({ id: "busy", lastHeartbeatStatus: "booting" })], "", ""],
    ["none that is outdated", [makeSandbox({ id: "stale", harnessOutdated: true })], "", ""],
    ["none that is still waking", [makeSandbox({ id: "waking", status: "starting" })], "", ""],
    ["only the wanted size", [makeSandbox({ id: "big", resourceSize: "large", startedAt: "2026-01-02T00:00:00Z" }), makeSandbox({ id: "mid" })], "medium", "mid"],
  ])("%s", (_name, sandboxes, wanted, expected) => {
    expect(pick(sandboxes, wanted)).toBe(expected);
  });

  it("under a custom spec takes only sandboxes with an instance class", () => {
    const custom = { ...context, customSpec: true };
    const sandboxes = [makeSandbox({ id: "plain", startedAt: "2026-01-03T00:00:00Z" }), makeSandbox({ id: "spec", instanceClass: "c7" })];
    expect(pick(sandboxes, "", custom)).toBe("spec");
  });

  it.each([
    ["the agent's known size", { size: "large" }, "", false, "large"],
    ["the plan's preset when the agent's size is unspecified", { size: "unspecified" }, "small", false, "small"],
    ["none for an unknown size", { size: "custom" }, "small", false, ""],
    ["none under a custom spec", { size: "large" }, "", true, ""],
  ] as const)("wants %s", (_name, resources, preset, customSpec, expected) => {
    const agent = makeAgent({ id: "a", defaultResources: { ...resources, cpuRequest: "", cpuLimit: "", memoryRequest: "", memoryLimit: "" } });
    expect(wantedSize(agent, { regionCode: "", customSpec, defaultPreset: preset })).toBe(expected);
  });

  it("keeps the picked sandbox on agent change only when it still fits", () => {
    const sandboxes = [makeSandbox({ id: "mid" }), makeSandbox({ id: "spare", standbySpare: true })];
    const choices = launchSandboxChoices(sandboxes, "", context);
    expect(sandboxStaysCompatible("", choices, "large", context)).toBe(true);
    expect(sandboxStaysCompatible("gone", choices, "large", context)).toBe(true);
    expect(sandboxStaysCompatible("mid", choices, "medium", context)).toBe(true);
    expect(sandboxStaysCompatible("mid", choices, "large", context)).toBe(false);
    expect(sandboxStaysCompatible("spare", choices, "", { ...context, customSpec: true })).toBe(false);
  });

  it("offers a requested sandbox that is asleep", () => {
    const asleep = makeSandbox({ id: "zz", status: "stopped", desiredState: "stopped" });
    expect(launchSandboxChoices([asleep], "zz", context).map((choice) => choice.sandbox.id)).toEqual(["zz"]);
    expect(launchSandboxChoices([asleep], "", context)).toEqual([]);
  });
});

describe("sandbox labels", () => {
  const twins = [
    makeSandbox({ id: "a", displayName: "Main", resourceSize: "small" }),
    makeSandbox({ id: "b", displayName: "Main", resourceSize: "weird" }),
    makeSandbox({ id: "c", displayName: "Main", instanceClass: "c7" }),
    makeSandbox({ id: "d", displayName: "Main", resourceSize: "unspecified" }),
    makeSandbox({ id: "e", displayName: "Solo" }),
    makeSandbox({ id: "f", displayName: "  " }),
  ];
  it.each([
    ["a", "Main · Shrimp"],
    ["b", "Main · Weird"],
    ["c", "Main · Custom spec"],
    ["d", "Main"],
    ["e", "Solo"],
    ["f", "Unnamed sandbox"],
  ])("%s reads %s", (id, label) => {
    expect(sandboxLabel(twins.find((sandbox) => sandbox.id === id)!, twins)).toBe(label);
  });
});

describe("AI account resolution", () => {
  const mine: LaunchAccount = { id: "mine", name: "Mine", ownerScope: "user", harnesses: ["claude-code"] };
  const mine2: LaunchAccount = { id: "mine2", name: "Mine 2", ownerScope: "user", harnesses: ["claude-code"] };
  const org: LaunchAccount = { id: "org", name: "Org", ownerScope: "organization", harnesses: ["claude-code", "codex"] };
  const codexOnly: LaunchAccount = { id: "cx", name: "Codex key", ownerScope: "user", harnesses: ["codex"] };
  const base: AccountInputs = { harness: "claude-code", accounts: [], selected: "", agentAccount: "", projectDefault: "", personalDefaults: [], allowPersonal: true, loaded: true };

  it.each([
    ["the pick is sent", { accounts: [mine, org], selected: "org" }, "org", "org", true],
    ["the agent's account lets the control plane choose", { accounts: [mine, org], agentAccount: "mine" }, "mine", undefined, true],
    ["a personal default lets the control plane choose", { accounts: [mine, org], personalDefaults: ["mine"] }, "mine", undefined, true],
    ["several personal defaults fall to the project default", { accounts: [mine, mine2, org], personalDefaults: ["mine", "mine2"], projectDefault: "org" }, "org", undefined, true],
    ["personal defaults are ignored when the policy forbids them", { accounts: [org], personalDefaults: ["org"], allowPersonal: false }, "org", "org", true],
    ["the sole account is sent", { accounts: [mine, codexOnly] }, "mine", "mine", true],
    ["the sole organisation account resolves but is not sent", { accounts: [mine, mine2, org] }, "org", undefined, true],
    ["nothing compatible is not ready", { accounts: [codexOnly] }, "", undefined, false],
    ["an incompatible pick counts for nothing", { accounts: [mine, mine2, codexOnly], selected: "cx" }, "", undefined, false],
    ["not loaded yet counts as ready", { loaded: false }, "", undefined, true],
    ["custom agents take no account", { harness: "acp" }, "", undefined, true],
  ] as const)("%s", (_name, fields, resolved, sent, ready) => {
    const result = resolveAccount({ ...base, ...fields });
    expect(result.resolved).toBe(resolved);
    expect(result.requestAccount).toBe(sent);
    expect(result.ready).toBe(ready);
  });
});

describe("model and effort", () => {
  const models = [
    makeModel({ id: "opus", label: "Opus 4.1", efforts: [{ id: "low", label: "Low" }, { id: "high", label: "High" }], defaultEffort: "high" }),
    makeModel({ id: "sonnet", label: "Sonnet 4.5", isDefault: true }),
  ];

  it.each([
    ["the agent's model, matched without case", "OPUS", new Set<string>(), "opus"],
    ["the agent's model as written when unknown", "mystery-1", new Set<string>(), "mystery-1"],
    ["the catalogue default", "", new Set<string>(), "sonnet"],
    ["the first available when the default is not on the account", "", new Set(["sonnet"]), "opus"],
  ])("defaults to %s", (_name, configured, unavailable, expected) => {
    expect(defaultModel(makeAgent({ id: "a", model: configured }), models, unavailable).id).toBe(expected);
  });

  it("sends the override, else the default only when the agent has no model", () => {
    const fallback = { id: "sonnet", model: models[1] };
    expect(requestModel(makeAgent({ id: "a" }), "opus", fallback)).toBe("opus");
    expect(requestModel(makeAgent({ id: "a" }), "", fallback)).toBe("sonnet");
    expect(requestModel(makeAgent({ id: "a", model: "opus" }), "", fallback)).toBeUndefined();
  });

  it("labels by the catalogue, the display name, else the agent default", () => {
    expect(modelLabel("OPUS", models)).toBe("Opus 4.1");
    expect(modelLabel("", models)).toBe("Agent default");
  });

  it.each([
    ["the user's choice", "low", "", "low"],
    ["the agent's configured effort", "", "low", "low"],
    ["the model's default", "", "", "high"],
    ["the default when the choice is not offered", "max", "", "high"],
  ])("current level is %s", (_name, chosen, agentEffort, expected) => {
    const state = effortState(models[0], chosen, agentEffort);
    expect(state.current).toBe(expected);
    expect(state.recommended).toBe("high");
  });

  it.each([
    ["claude-code", "low", "", { request: "low", stored: undefined }],
    ["claude-code", "", "low", { request: "high", stored: undefined }],
    ["claude-code", "", "", { request: undefined, stored: undefined }],
    ["codex", "high", "", { request: undefined, stored: "high" }],
    ["kiro", "", "", { request: undefined, stored: undefined }],
  ])("%s with choice %j routes as expected", (harness, chosen, agentEffort, expected) => {
    // The agent's effort differs from the computed level only when it is not offered.
    const state = { levels: models[0]!.efforts, current: "high", recommended: "high" };
    expect(routeEffort(harness, chosen, state, agentEffort)).toEqual(expected);
  });
});

describe("repositories", () => {
  const repositories = [
    { id: "r1", fullName: "Acme/Widgets", htmlUrl: "https://github.com/acme/widgets", defaultBranch: "main", linkId: "l1" },
    { id: "r2", fullName: "acme/other", htmlUrl: "", defaultBranch: "main", linkId: "" },
  ];
  it.each([
    ["git@github.com:acme/widgets.git", "r1"],
    [" HTTPS://github.com/Acme/Widgets/ ", "r1"],
    ["https://github.com/acme/other.git", "r2"],
    ["https://gitlab.com/acme/widgets", undefined],
    ["", undefined],
  ])("%s matches %s", (url, id) => {
    expect(agentRepository(makeAgent({ id: "a", repoUrl: url }), repositories)?.id).toBe(id);
  });

  it("normalises and names URLs", () => {
    expect(normalizeRepositoryUrl("git@github.com:A/B.git/")).toBe("https://github.com/a/b");
    expect(repositoryNameFromUrl("git@github.com:acme/widgets.git")).toBe("widgets");
  });
});

describe("the agent behind another harness's model", () => {
  const agents = [
    makeAgent({ id: "c1", harness: "codex", model: "" }),
    makeAgent({ id: "c2", harness: "codex", model: "GPT-5-Codex" }),
    makeAgent({ id: "k1", harness: "claude-code", model: "gpt-5-codex" }),
  ];
  it.each([
    ["the agent configured for the model, case aside", "codex", "gpt-5-codex", "c2"],
    ["else the harness's first agent", "codex", "gpt-5-mini", "c1"],
    ["none for a harness without agents", "kiro", "auto", undefined],
  ])("picks %s", (_name, harness, model, id) => {
    expect(agentForModel(agents, harness, model)?.id).toBe(id);
  });

  it("splits a picker key at its first colon", () => {
    expect(splitModelKey("codex:gpt-5:preview")).toEqual({ harness: "codex", modelId: "gpt-5:preview" });
  });
});

describe("repository gate", () => {
  const linked = { id: "r1", fullName: "acme/widgets", htmlUrl: "https://github.com/acme/widgets", defaultBranch: "main", linkId: "l1" };
  const ok = (status: string, repositories = [linked]) => ({ status: "ok" as const, connection: { status }, repositories });
  const withRepo = makeAgent({ id: "a", repoUrl: "git@github.com:acme/widgets.git" });
  const withoutRepo = makeAgent({ id: "b", repoUrl: "" });
  it.each([
    ["no URL at all", withoutRepo, undefined, { status: "unavailable" as const, connection: null, repositories: [] }, "ready"],
    ["the agent's repository visible on an active connection", withRepo, undefined, ok("active"), "ready"],
    ["the agent's repository no longer visible", withRepo, undefined, ok("active", []), "relink-required"],
    ["an expired connection", withRepo, undefined, ok("expired"), "disconnected"],
    ["no installation", withRepo, undefined, { status: "needs-installation" as const, connection: null, repositories: [] }, "needs-installation"],
    ["a connection GitHub refuses", withRepo, undefined, { status: "needs-connection" as const, connection: null, repositories: [] }, "disconnected"],
    ["GitHub out of reach", withRepo, undefined, { status: "unavailable" as const, connection: null, repositories: [] }, "unavailable"],
    ["the primary repository over an agent without one", withoutRepo, linked, ok("active", []), "relink-required"],
  ])("%s reads %s", (_name, agent, primary, github, gate) => {
    expect(repositoryGate(agent, primary, github)).toBe(gate);
  });
});

describe("can start", () => {
  const repository = { id: "r1", fullName: "acme/w", htmlUrl: "", defaultBranch: "main", linkId: "l1" };
  const base: StartInputs = {
    agent: makeAgent({ id: "a" }),
    task: "Fix it",
    gate: "ready",
    repositories: [repository],
    knownRepositoryIds: new Set(["r1"]),
    repositoryNeeded: true,
    accountReady: true,
    plan: null,
    pending: false,
  };
  it.each([
    ["everything in place", {}, true],
    ["no agent", { agent: undefined }, false],
    ["a blank task", { task: "  \n" }, false],
    ["a gate that is not ready", { gate: "disconnected" }, false],
    ["an unknown repository", { knownRepositoryIds: new Set<string>() }, false],
    ["no repository where one is needed", { repositories: [] }, false],
    ["no repository where none is needed", { repositories: [], repositoryNeeded: false }, true],
    ["two repositories", { repositories: [repository, { ...repository, id: "r2" }], knownRepositoryIds: new Set(["r1", "r2"]) }, false],
    ["an unlinked repository", { repositories: [{ ...repository, linkId: "" }] }, false],
    ["an account that is not ready", { accountReady: false }, false],
    ["the session limit reached", { plan: runningPlan(5, 5) }, false],
    ["below the session limit", { plan: runningPlan(5, 4) }, true],
    ["a start pending", { pending: true }, false],
  ] as const)("%s", (_name, fields, expected) => {
    expect(canStart({ ...base, ...fields } as StartInputs)).toBe(expected);
  });
});

describe("notices", () => {
  it("come in their fixed order", () => {
    const plan = makePlan({
      ...runningPlan(5, 5),
      customSandboxSpec: { cpuMillicores: 2500, memoryMib: 3000, storageGib: 50, instanceClass: "c7.large", instanceClassName: "", expiresAt: "" },
    });
    const notices = launchNotices({
      plan,
      hasAgent: true,
      gate: "unavailable",
      startError: "Refused.",
      accountError: "Attach failed.",
      accountNotice: "Choose an AI account for this Codex session.",
      unlinkedRepository: true,
    });
    expect(notices.map((notice) => notice.kind)).toEqual([
      "slot-meter",
      "custom-spec",
      "limit",
      "start-error",
      "account-error",
      "gate",
      "account",
      "repository-link",
    ]);
    expect(notices[1]).toMatchObject({
      text: "New sandboxes use your organization's custom spec from Mirtolex: 2.5 vCPU / 2.93 GiB memory · 50 GiB storage · c7.large.",
    });
    expect(notices[5]).toEqual({ kind: "gate", text: "We couldn't reach GitHub. Try again.", retry: true });
  });

  it("name a missing agent instead of the gate", () => {
    const notices = launchNotices({ plan: null, hasAgent: false, gate: "disconnected", startError: "", accountError: "", accountNotice: "", unlinkedRepository: false });
    expect(notices).toEqual([{ kind: "gate", text: "No active agent is available for this project.", retry: false }]);
  });

  it("write the custom spec with at most three decimals", () => {
    expect(customSpecText({ cpuMillicores: 1234, memoryMib: 1000, storageGib: 10.5, instanceClass: "x", instanceClassName: "Big box", expiresAt: "" })).toBe(
      "1.234 vCPU / 0.977 GiB memory · 10.5 GiB storage · Big box",
    );
  });
});

describe("slot meter", () => {
  it.each([
    [5, 3, null],
    [5, 4, { segments: 5, left: "Last slot", count: "4 of 5 running" }],
    [5, 5, { segments: 5, left: "No slots left", count: "5 of 5 running" }],
    [5, 9, { segments: 5, left: "No slots left", count: "5 of 5 running" }],
    [10, 8, { segments: 10, left: "2 slots left", count: "8 of 10 running" }],
    [2000, 1600, { segments: 0, left: "400 slots left", count: "1,600 of 2,000 running" }],
  ])("limit %i with %i running", (limit, running, expected) => {
    const meter = slotMeter(runningPlan(limit, running), "en-US");
    if (expected === null) expect(meter).toBeNull();
    else expect(meter).toMatchObject(expected);
  });

  it("shows nothing without a finite limit", () => {
    expect(slotMeter(makePlan())).toBeNull();
    expect(slotMeter(null)).toBeNull();
  });
});

describe("the task box's focus on mount", () => {
  const mount = (markup: string) => {
    document.body.innerHTML = markup;
    return document.querySelector<HTMLTextAreaElement>("#task");
  };

  it("takes the focus from nothing, a link or a button, and from itself", () => {
    const task = mount('<a id="link" href="#">Sessions</a><button id="button">New</button><button id="closed" aria-expanded="false">Filter</button><textarea id="task"></textarea>');
    expect(focusHeldElsewhere(null, task)).toBe(false);
    expect(focusHeldElsewhere(document.body, task)).toBe(false);
    for (const id of ["link", "button", "closed"]) expect(focusHeldElsewhere(document.getElementById(id), task), id).toBe(false);
    expect(focusHeldElsewhere(task, task)).toBe(false);
  });

  it("leaves it in an open dialog, in its buttons too, in an open menu or on its trigger, and in another field", () => {
    const task = mount(
      '<div role="dialog"><input id="search"><button id="close">Close</button></div><button id="trigger" aria-expanded="true">Filter</button><div role="menu"><div role="menuitem" id="item">New folder…</div></div><input id="field"><div id="editor" contenteditable="true"></div><textarea id="task"></textarea>',
    );
    for (const id of ["search", "close", "trigger", "item", "field", "editor"]) expect(focusHeldElsewhere(document.getElementById(id), task), id).toBe(true);
  });
});
