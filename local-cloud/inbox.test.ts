import { describe, expect, it } from "vitest";

import { addRun, minutesAgo, newWorld, USER_ID } from "../e2e/sidebar/sidebar-world.ts";
import type { RuntimeActivity } from "../testing/sandbox/chat-sandbox.ts";
import { RunStatus, SessionInboxGroup } from "../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { inboxOf } from "./inbox.ts";

const runtime = (heartbeat: RuntimeActivity["heartbeat"], waiting: RuntimeActivity["waiting"] = "") => ({ activity: { heartbeat, waiting } });

describe("the session inbox", () => {
  it("groups the user's sessions by what they need, newest first, from the runs and their runtimes' heartbeats", () => {
    const world = newWorld();
    addRun(world, { id: "r-idle", projectId: "p", status: RunStatus.RUNNING, updatedAt: minutesAgo(4) });
    addRun(world, { id: "r-asks", projectId: "p", status: RunStatus.RUNNING, updatedAt: minutesAgo(2) });
    addRun(world, { id: "r-busy", projectId: "p", status: RunStatus.RUNNING, updatedAt: minutesAgo(1) });
    addRun(world, { id: "r-boot", projectId: "p", status: RunStatus.PROVISIONING, updatedAt: minutesAgo(0) });
    addRun(world, { id: "r-done", projectId: "p", status: RunStatus.SUCCEEDED, updatedAt: minutesAgo(30) });
    addRun(world, { id: "r-gone", projectId: "p", status: RunStatus.SUCCEEDED, archivedAt: minutesAgo(1) });
    addRun(world, { id: "r-theirs", projectId: "p", status: RunStatus.RUNNING, createdBy: "user_other" });
    world.runtimes.set("r-idle", runtime("ready"));
    world.runtimes.set("r-asks", runtime("running", "acp"));
    world.runtimes.set("r-busy", runtime("running"));
    // A runtime left over from before the run ended says nothing of it.
    world.runtimes.set("r-done", runtime("running", "ask_user"));

    const inbox = inboxOf(world);
    expect(inbox.rows.map((row) => [row.runId, SessionInboxGroup[row.group], row.lastHeartbeatStatus, row.waitingKind])).toEqual([
      ["r-boot", "WORKING", "", ""],
      ["r-busy", "WORKING", "running", ""],
      ["r-asks", "NEEDS_YOU", "running", "acp"],
      ["r-idle", "WORKING", "ready", ""],
      ["r-done", "RECENT", "", ""],
    ]);
    expect(inbox.needsYouCount).toBe(1);
    expect(inbox.rows.every((row) => row.createdByUserId === USER_ID)).toBe(true);
    const asks = inbox.rows.find((row) => row.runId === "r-asks");
    expect(asks?.waitingSince).toBe(asks?.updatedAt);
  });

  it("keeps the 20 newest finished sessions", () => {
    const world = newWorld();
    for (let index = 0; index < 25; index += 1) addRun(world, { id: `r-${index}`, projectId: "p", updatedAt: minutesAgo(index) });
    addRun(world, { id: "r-live", projectId: "p", status: RunStatus.RUNNING, updatedAt: minutesAgo(100) });
    const rows = inboxOf(world).rows;
    expect(rows.filter((row) => row.group === SessionInboxGroup.RECENT).map((row) => row.runId)).toEqual(Array.from({ length: 20 }, (_, index) => `r-${index}`));
    expect(rows.at(-1)?.runId).toBe("r-live");
  });
});
