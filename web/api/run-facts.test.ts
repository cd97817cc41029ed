import { describe, expect, it } from "vitest";

import { inboxChangeSet } from "./inbox-change-set.ts";
import { canKeepAwake, keepAwakeLabel, keptAwakeUntil } from "./keep-awake.ts";
import { normalizeModelId, unavailableModelIds } from "./model-availability.ts";
import type { InboxModel, InboxRow, RunStatusWord } from "./page-records.ts";
import { RolePermissions, PERMISSIONS } from "./role-permissions.ts";
import { RunOriginLabels, clientRunGroup, isArchivedRun, isRunStarting } from "./run-facts.ts";

describe("runs", () => {
  it.each([
    [" Mobile ", "Started on mobile"],
    ["android", "Started on mobile"],
    ["CONSOLE", "Started on desktop"],
    ["dashboard", "Started in the browser"],
    ["linear_issue", "From Linear"],
    ["jira", "From Jira"],
    ["github_pull_request", "From GitHub"],
    ["slack_session", "From Slack"],
    ["interaction_proposal", "From a proposal"],
    ["product_manager_spec", "From a spec"],
    ["", undefined],
    ["cron", undefined],
  ])("source %j reads %j", (source, label) => {
    expect(RunOriginLabels(source)).toBe(label);
  });

  it.each<[RunStatusWord, string, string, boolean, string]>([
    ["queued", "", "", true, "working"],
    ["provisioning", "", "", true, "working"],
    ["pausing", "ready", "", true, "working"],
    ["running", "starting", "", true, "working"],
    ["running", "ready", "", false, "working"],
    ["running", "ready", "permission", false, "needs_you"],
    ["cancelling", "", "permission", false, "working"],
    ["paused", "", "permission", false, "recent"],
    ["succeeded", "", "", false, "recent"],
    ["unspecified", "", "", false, "recent"],
  ])("%s with heartbeat %j and attention %j", (status, lastHeartbeatStatus, attentionKind, starting, group) => {
    expect(isRunStarting({ status, lastHeartbeatStatus })).toBe(starting);
    expect(clientRunGroup({ status, attentionKind })).toBe(group);
  });

  it("calls a run archived once it has an archive time", () => {
    expect([isArchivedRun({ archivedAt: "" }), isArchivedRun({ archivedAt: "2026-12-01T00:00:00Z" })]).toEqual([
      false,
      true,
    ]);
  });
});

describe("keep awake", () => {
  it.each([
    ["running", "running", true],
    ["queued", "running", true],
    ["starting", "running", true],
    ["stopping", "running", false],
    ["running", "stopped", false],
  ] as const)("%s, desired %s: %s", (status, desiredState, allowed) => {
    expect(canKeepAwake({ status, desiredState })).toBe(allowed);
  });

  const now = new Date(2026, 11, 15, 12, 0);
  it.each([
    [undefined, null],
    ["not a time", null],
    [new Date(2026, 11, 15, 11, 59).toISOString(), null],
    [now.toISOString(), null],
    [new Date(2026, 11, 15, 13, 0).toISOString(), new Date(2026, 11, 15, 13, 0)],
  ])("kept awake until %j", (text, until) => {
    expect(keptAwakeUntil(text, now)).toEqual(until);
  });

  it.each([
    [new Date(2026, 11, 15, 23, 30), "Awake until 23:30"],
    [new Date(2026, 11, 16, 0, 30), "Awake until tomorrow 00:30"],
  ])("label for %s", (until, label) => {
    const time = (date: Date) =>
      `${String(date.getHours()).padStart(2, "0")}:${String(date.getMinutes()).padStart(2, "0")}`;
    expect(keepAwakeLabel(until, now, time)).toBe(label);
  });
});

describe("models an account cannot serve", () => {
  const models = [{ id: "auto" }, { id: "gpt-5.1" }, { id: "o4-mini-20250416" }, { id: "gpt-4.1" }];

  it.each([
    ["GPT-5.1", "gpt-5-1"],
    [" o4-mini-20250416 ", "o4-mini"],
    ["model-2025041", "model-2025041"],
  ])("normalises %j to %j", (id, normalised) => {
    expect(normalizeModelId(id)).toBe(normalised);
  });

  it.each([
    { harness: "codex", available: ["gpt-5-1", "O4-MINI"], unavailable: ["gpt-4.1"] },
    { harness: "cursor", available: ["gpt-5.1", "o4-mini", "gpt-4.1"], unavailable: [] },
    { harness: "kiro", available: ["something-else"], unavailable: [] },
    { harness: "codex", available: [], unavailable: [] },
    { harness: "claude-code", available: ["gpt-5.1"], unavailable: [] },
  ])("$harness with $available", ({ harness, available, unavailable }) => {
    expect([...unavailableModelIds(harness, models, available)]).toEqual(unavailable);
  });
});

describe("RolePermissions", () => {
  it.each([
    ["owner", 52],
    ["admin", 46],
    ["member", 35],
    ["billing", 9],
    ["viewer", 15],
    ["guest", 0],
    ["constructor", 0],
  ])("%s holds %i permissions", (role, count) => {
    expect(RolePermissions.of(role)).toHaveLength(count);
  });

  it.each([
    ["member", "run:create", true],
    ["member", "read:billing", false],
    ["admin", "provider-key:create", false],
    ["admin", "provider-key:read", true],
    ["billing", "read:billing", true],
    ["billing", "run:create", false],
    ["viewer", "run:permission", true],
    ["viewer", "run:cancel", false],
  ] as const)("%s holds %s: %s", (role, permission, held) => {
    expect(RolePermissions.holds(role, permission)).toBe(held);
  });

  it("lists 52 distinct permissions", () => {
    expect(new Set(PERMISSIONS).size).toBe(52);
  });
});

describe("inboxChangeSet", () => {
  const row = (runId: string, projectId: string, extra: Partial<InboxRow> = {}): InboxRow => ({
    runId,
    projectId,
    title: "t",
    status: "running",
    group: "working",
    updatedAt: "u",
    waitingKind: "",
    waitingSince: "",
    folderId: "",
    ...extra,
  });
  const inbox = (...rows: InboxRow[]): InboxModel => ({ rows, needsYouCount: 0 });
  const before = inbox(row("r1", "p1"), row("r2", "p2"), row("r3", "p3"), row("r4", "p4"));

  it("names the projects of added, removed and changed rows, both projects of a moved one", () => {
    const after = inbox(row("r1", "p1"), row("r2", "p2", { group: "needs_you" }), row("r3", "p5"), row("r5", "p6"));
    expect([...inboxChangeSet(before, after)].sort()).toEqual(["p2", "p3", "p4", "p5", "p6"]);
  });

  it("is empty without a previous inbox or without changes", () => {
    expect(inboxChangeSet(null, before).size).toBe(0);
    expect(inboxChangeSet(before, inbox(...before.rows.map((r) => ({ ...r })))).size).toBe(0);
  });
});
