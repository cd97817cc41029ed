// The session inbox as the control plane serves it: one row per session the user started, grouped
// by what it needs, from the same records and runtime heartbeats the run lists read; and its live
// stream, a snapshot whenever the inbox changes and a heartbeat in between.
import type { MessageInitShape } from "@bufbuild/protobuf";
import type { HandlerContext } from "@connectrpc/connect";

import { USER_ID, type SidebarWorld } from "../e2e/sidebar/sidebar-world.ts";
import type { ControlPlane } from "../testing/control-plane/index.ts";
import { RunService, RunStatus, SessionInboxGroup, type SessionInboxRow, type WatchSessionInboxResponseSchema } from "../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { pause } from "./pause.ts";

const WORKING: ReadonlySet<RunStatus> = new Set([RunStatus.QUEUED, RunStatus.PROVISIONING, RunStatus.RUNNING, RunStatus.PAUSING, RunStatus.CANCELLING]);
const RECENT_LIMIT = 20;

/** The fields of an inbox row the local cloud fills; the others keep their defaults. */
export type InboxRowRecord = Pick<
  SessionInboxRow,
  | "runId"
  | "projectId"
  | "title"
  | "primaryThreadId"
  | "agentDefinitionId"
  | "createdByUserId"
  | "status"
  | "group"
  | "updatedAt"
  | "waitingKind"
  | "waitingSince"
  | "folderId"
  | "lastHeartbeatStatus"
>;

export interface InboxRecord {
  rows: InboxRowRecord[];
  needsYouCount: number;
}

/** The inbox of the signed-in user: their unarchived sessions, newest first; recent ones up to a limit. */
export function inboxOf(world: SidebarWorld): InboxRecord {
  const rows: InboxRowRecord[] = [];
  const mine = world.runs.filter((run) => run.archivedAt === "" && run.createdBy === USER_ID);
  const newest = [...mine].sort((a, b) => Date.parse(b.updatedAt) - Date.parse(a.updatedAt));
  for (const run of newest) {
    const activity = run.status === RunStatus.RUNNING ? world.runtimes.get(run.id)?.activity : undefined;
    const waiting = activity?.waiting ?? "";
    const group = waiting !== "" ? SessionInboxGroup.NEEDS_YOU : WORKING.has(run.status) ? SessionInboxGroup.WORKING : SessionInboxGroup.RECENT;
    rows.push({
      runId: run.id,
      projectId: run.projectId,
      title: run.title,
      primaryThreadId: run.primaryThreadId,
      agentDefinitionId: run.agentDefinitionId,
      createdByUserId: run.createdBy,
      status: run.status,
      group,
      updatedAt: run.updatedAt,
      waitingKind: waiting,
      waitingSince: waiting !== "" ? run.updatedAt : "",
      folderId: run.folderId,
      lastHeartbeatStatus: activity?.heartbeat ?? "",
    });
  }
  const beyondLimit = new Set(rows.filter((row) => row.group === SessionInboxGroup.RECENT).slice(RECENT_LIMIT));
  const kept = rows.filter((row) => !beyondLimit.has(row));
  return { rows: kept, needsYouCount: kept.filter((row) => row.group === SessionInboxGroup.NEEDS_YOU).length };
}

export interface InboxTiming {
  /** How often the stream looks for a change. */
  readonly checkMs: number;
  /** The longest the stream stays quiet: a heartbeat follows. */
  readonly heartbeatMs: number;
}

async function* watchInbox(world: SidebarWorld, context: HandlerContext, timing: InboxTiming): AsyncGenerator<MessageInitShape<typeof WatchSessionInboxResponseSchema>> {
  let sent = "";
  let quietSince = Date.now();
  while (!context.signal.aborted) {
    const inbox = inboxOf(world);
    const text = JSON.stringify(inbox);
    if (text !== sent) {
      sent = text;
      quietSince = Date.now();
      yield { event: { case: "snapshot", value: inbox } };
    } else if (Date.now() - quietSince >= timing.heartbeatMs) {
      quietSince = Date.now();
      yield { event: { case: "heartbeat", value: {} } };
    }
    await pause(timing.checkMs, context.signal);
  }
}

export function serveInbox(plane: ControlPlane, world: SidebarWorld, timing: InboxTiming = { checkMs: 500, heartbeatMs: 15_000 }): void {
  plane.handle(RunService, {
    getSessionInbox: () => inboxOf(world),
    watchSessionInbox: (_request, context) => watchInbox(world, context, timing),
  });
}
