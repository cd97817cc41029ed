import { describe, expect, it } from "vitest";

import { failureLabel, relativeTime, rowTooltip, statusLine, toSessionRow } from "./session-row.ts";
import { makeRun } from "./test-fixtures.ts";

describe("status line", () => {
  it.each([
    // group needs_you: by the waiting kind
    [{ status: "running", attentionKind: "plan_gate" }, "waiting", "Plan ready", "warn"],
    [{ status: "running", attentionKind: "acp" }, "waiting", "Needs permission", "warn"],
    [{ status: "running", attentionKind: "ask_user" }, "waiting", "Has a question", "warn"],
    [{ status: "running", attentionKind: "workflow_gate" }, "waiting", "Waiting for approval", "warn"],
    [{ status: "running", attentionKind: "something_new" }, "waiting", "Waiting on you", "warn"],
    // attention on a run that is not running does not count
    [{ status: "queued", attentionKind: "acp" }, "spinner", "Starting", "active"],
    [{ status: "running", lastHeartbeatStatus: "" }, "spinner", "Working", "active"],
    [{ status: "running", lastHeartbeatStatus: "running" }, "spinner", "Working", "active"],
    [{ status: "running", lastHeartbeatStatus: "ready" }, "still", "Ready", "active"],
    [{ status: "running", lastHeartbeatStatus: "idle" }, "still", "Ready", "active"],
    [{ status: "provisioning" }, "spinner", "Starting", "active"],
    [{ status: "pausing" }, "spinner", "Pausing", "active"],
    [{ status: "cancelling" }, "spinner", "Stopping", "active"],
    [{ status: "failed", failureReason: "tests_failed" }, "failed", "Tests failed", "danger"],
    [{ status: "failed", failureReason: "oom" }, "failed", "Failed", "danger"],
    [{ status: "cancelled" }, "stopped", "Stopped", "muted"],
    [{ status: "paused", failureReason: "sandbox_stopped", desiredState: "running" }, "paused", "Asleep", "muted"],
    [{ status: "paused", failureReason: "sandbox_stopped", desiredState: "paused" }, "paused", "Paused", "muted"],
    [{ status: "paused", failureReason: "" }, "paused", "Paused", "muted"],
    [{ status: "succeeded" }, "done", "Done", "muted"],
    [{ status: "unspecified" }, "done", "Done", "muted"],
  ] as const)("%o → %s %s %s", (fields, icon, label, tone) => {
    expect(statusLine(toSessionRow(makeRun({ id: "r", ...fields }), "p1"))).toEqual({ icon, label, tone });
  });

  it.each([
    ["open", "PR #12 open", "open"],
    ["merged", "PR #12 merged", "merged"],
    ["closed", "PR #12 closed", "muted"],
  ] as const)("a %s pull request on a finished row reads %s", (state, label, tone) => {
    const row = { ...toSessionRow(makeRun({ id: "r", status: "failed" }), "p1"), pullRequest: { number: "12", state } };
    expect(statusLine(row)).toEqual({ icon: "pull-request", label, tone });
  });
});

describe("the failure word rule", () => {
  it.each([
    ["tests_failed", "Tests failed"],
    ["Test-Failure", "Tests failed"],
    ["failing__tests", "Tests failed"],
    ["unit tests: 3 failures", "Tests failed"],
    ["test failed", "Tests failed"],
    // Whole words only: neither "testing" nor "failover" count.
    ["testing failed", "Failed"],
    ["tests failover", "Failed"],
    ["latest failed", "Failed"],
    ["tests passed", "Failed"],
    ["", "Failed"],
  ])("%j → %s", (reason, label) => {
    expect(failureLabel(reason)).toBe(label);
  });
});

describe("rows from bad control-plane input", () => {
  it.each([
    [{ sessionTitle: "  ", objective: "  Fix the build " }, "Fix the build"],
    [{ sessionTitle: "", objective: "" }, "Untitled session"],
    [{ sessionTitle: " \n ", objective: "\t" }, "Untitled session"],
  ])("title of %o", (fields, title) => {
    expect(toSessionRow(makeRun({ id: "r", ...fields }), "p1").title).toBe(title);
  });

  it("reads an unreadable update time as 0, and falls back on the creation time", () => {
    expect(toSessionRow(makeRun({ id: "r", updatedAt: "yesterday", createdAt: "" }), "p1").updatedAt).toBe(0);
    expect(toSessionRow(makeRun({ id: "r", updatedAt: "", createdAt: "2026-01-02T00:00:00Z" }), "p1").updatedAt).toBe(
      Date.parse("2026-01-02T00:00:00Z"),
    );
  });

  it("marks archived and working runs for the menu", () => {
    const row = (fields: Parameters<typeof makeRun>[0]) => toSessionRow(makeRun(fields), "p1");
    expect(row({ id: "a", archivedAt: "2026-01-01T00:00:00Z" }).archived).toBe(true);
    expect(row({ id: "b", status: "running", lastHeartbeatStatus: "ready" }).working).toBe(false);
    expect(row({ id: "c", status: "running" }).working).toBe(true);
    expect(row({ id: "d", status: "pausing" }).working).toBe(true);
    expect(row({ id: "e", status: "cancelling" }).working).toBe(false);
  });
});

describe("relative time", () => {
  const now = Date.parse("2026-03-01T12:00:00Z");
  it.each([
    [0, "now"],
    [now - 59_999, "now"],
    [now - 60_000, "1m"],
    [now - 59 * 60_000 - 59_000, "59m"],
    [now - 60 * 60_000, "1h"],
    [now - 23 * 3_600_000 - 3_599_000, "23h"],
    [now - 24 * 3_600_000, "1d"],
    [now - 400 * 86_400_000, "400d"],
    [now + 3_600_000, "now"],
  ])("%i → %s", (at, text) => {
    expect(relativeTime(at, now)).toBe(text);
  });
});

describe("row tooltip", () => {
  it("collapses white space and cuts past 200 characters", () => {
    expect(rowTooltip(" Fix \n\t the  build ")).toBe("Fix the build");
    const exactly = "x".repeat(200);
    expect(rowTooltip(exactly)).toBe(exactly);
    expect(rowTooltip("y".repeat(201))).toBe(`${"y".repeat(199)}…`);
  });
});
