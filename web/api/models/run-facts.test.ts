import { describe, expect, it } from "vitest";

import type { RunStatusWord } from "./page-records.ts";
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
