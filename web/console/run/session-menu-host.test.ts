import { describe, expect, it } from "vitest";

import { newChatInSandboxTarget, offersKeepAwake, REPORT_PROBLEM_EVENT, reportSession, sessionPath } from "./session-menu-host.ts";

const run = { id: "r 1", status: "running" as const, sandboxId: "sbx", agentDefinitionId: "ag", sessionTitle: "", objective: "Fix the build" };
const sandbox = (status: string, desiredState = "running") => ({ status, desiredState }) as never;

describe("the session menu's inputs", () => {
  it.each<[string, string, typeof run, ReturnType<typeof sandbox> | null, boolean]>([
    ["an admin on a running sandbox", "admin", run, sandbox("running"), true],
    ["an admin on a starting sandbox", "admin", run, sandbox("starting"), true],
    ["a viewer", "viewer", run, sandbox("running"), false],
    ["an ended run", "admin", { ...run, status: "succeeded" as never }, sandbox("running"), false],
    ["a sandbox meant to stop", "admin", run, sandbox("running", "stopped"), false],
    ["a stopped sandbox", "admin", run, sandbox("stopped"), false],
    ["no sandbox record", "admin", run, null, false],
  ])("keep awake for %s: %s", (_name, role, current, record, offered) => {
    expect(offersKeepAwake(role, current, record)).toBe(offered);
  });

  it.each<[string, typeof run, ReturnType<typeof sandbox> | null | undefined, string | null]>([
    ["sandbox still loading", run, undefined, "/projects/p1?sandbox=sbx&agent=ag"],
    ["awake sandbox", run, sandbox("running"), "/projects/p1?sandbox=sbx&agent=ag"],
    ["stopping sandbox", run, sandbox("stopping"), null],
    ["unknown state", run, sandbox("unspecified"), null],
    ["no sandbox", { ...run, sandboxId: "" }, undefined, null],
    ["no agent", { ...run, agentDefinitionId: "" }, sandbox("running"), "/projects/p1?sandbox=sbx"],
  ])("new chat in this sandbox, %s", (_name, current, record, target) => {
    expect(newChatInSandboxTarget("p1", current, record)).toBe(target);
  });

  it("encodes the ids of the web console path and reports with the title, else the objective", () => {
    expect(sessionPath("p/1", "r 1")).toBe("/dashboard/p/p%2F1/sessions/r%201");
    const target = new EventTarget();
    const details: unknown[] = [];
    target.addEventListener(REPORT_PROBLEM_EVENT, (event) => details.push((event as CustomEvent).detail));
    reportSession("p1", run, target);
    reportSession("p1", { ...run, sessionTitle: " Named " }, target);
    expect(details).toEqual([
      { projectId: "p1", runId: "r 1", title: "Fix the build" },
      { projectId: "p1", runId: "r 1", title: "Named" },
    ]);
  });
});
