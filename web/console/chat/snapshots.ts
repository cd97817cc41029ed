// A runtime snapshot ("$/mzx/resync"): the whole session state at once, then the questions still
// waiting for the user, then ready.
import type { AcpClientState, BackgroundTask, MidTurnDelivery } from "./acp-state.ts";
import { activeTurnOf } from "./active-turn.ts";
import { handlePermissionRequest } from "./attention-dispatch.ts";
import { platformQuestionOf } from "./attention-requests.ts";
import { ChatSentences } from "./attach-status.ts";
import { makeEffortCurrent } from "./effort-changes.ts";
import { firstText, isObject, isRequestId, type JsonObject } from "./json-values.ts";
import { readPorts, readPromptQueue } from "./notification-dispatch.ts";
import { requestKey, type ProtocolHost } from "./protocol-host.ts";
import { commandsChangeOf, planModeChangeOf, sessionConfigurationChange } from "./session-config.ts";
import {
  either,
  mergeBackgroundTask,
  readAuthStatus,
  readContextUsage,
  readRateLimit,
  readSessionFailure,
  readSessionGoal,
  readTurnQuota,
  readTurnUsage,
  snapshotContextPercentOf,
} from "./session-records.ts";
import { isLingeringWarning } from "./turn-completion.ts";

type Change = { -readonly [K in keyof AcpClientState]?: AcpClientState[K] };

function backgroundTasksOf(list: unknown): Record<string, BackgroundTask> {
  const tasks: Record<string, BackgroundTask> = {};
  for (const entry of Array.isArray(list) ? list : []) {
    const id = firstText(entry, "asyncTaskId", "async_task_id");
    if (id && isObject(entry)) tasks[id] = mergeBackgroundTask(entry, undefined);
  }
  return tasks;
}

function midTurnDeliveryOf(snapshot: JsonObject): MidTurnDelivery | null {
  const runtime = isObject(snapshot.runtime) ? snapshot.runtime : {};
  const value = either(runtime, "midTurnDelivery", "mid_turn_delivery");
  return value === "next_step" || value === "turn_end" ? value : null;
}

function applyState(host: ProtocolHost, snapshot: JsonObject): void {
  const { store, port } = host;
  let change: Change = { ...sessionConfigurationChange(snapshot, store.state) };
  change = { ...change, ...commandsChangeOf(snapshot, { ...store.state, ...change }, store.lastEffortId), ...planModeChangeOf(snapshot) };
  const usage = readContextUsage(snapshot.usage, store.state.usage);
  if (usage) change.usage = usage;
  const rateLimit = readRateLimit(snapshot.rateLimit);
  if (rateLimit) change.rateLimit = rateLimit;
  const turnUsage = readTurnUsage(snapshot.turnUsage);
  if (turnUsage) change.lastTurnUsage = turnUsage;
  const sessionUsage = readTurnUsage(snapshot.sessionUsage);
  if (sessionUsage) change.cumulativeUsage = sessionUsage;
  const percent = snapshotContextPercentOf(snapshot);
  if (percent !== undefined) change.contextPercent = percent;

  const role = either(snapshot, "attachmentRole", "attachment_role");
  if (role === "controller" || role === "observer") port.setRole(role, "resynchronized");
  port.setPresence(snapshot.presence);

  const title = firstText(snapshot, "sessionTitle");
  if (title) change.sessionTitle = title;
  if (snapshot.agentActivity === "active" || snapshot.agentActivity === "idle") change.agentActivity = snapshot.agentActivity;
  change.backgroundTasks = backgroundTasksOf(snapshot.asyncTasks);
  const effort = firstText(snapshot, "effort");
  if (effort) store.lastEffortId = effort;
  change.midTurnDelivery = midTurnDeliveryOf(snapshot);
  const failure = readSessionFailure(snapshot.sessionFailure) ?? null;
  change.sessionFailure = failure;
  store.keptWarning = isLingeringWarning(failure) && activeTurnOf(snapshot) ? failure : null;
  change.goal = readSessionGoal(snapshot.goal) ?? null;
  change.authStatus = readAuthStatus(snapshot.authStatus) ?? null;
  change.turnQuota = readTurnQuota(snapshot.turnQuota) ?? null;
  store.update(change);
  if (store.lastEffortId) makeEffortCurrent(host, store.lastEffortId);
}

function replayPendingPermissions(host: ProtocolHost, list: unknown): string[] {
  const ids: string[] = [];
  for (const entry of Array.isArray(list) ? list : []) {
    if (!isObject(entry)) continue;
    const decision = either(entry, "decisionState", "decision_state");
    const requestId = either(entry, "requestId", "request_id");
    if ((decision !== undefined && decision !== "pending") || !isRequestId(requestId)) continue;
    const params = isObject(entry.params) ? entry.params : entry;
    const force = either(entry, "forcePrompt", "force_prompt");
    handlePermissionRequest(host, requestId, params, typeof force === "boolean" ? force : undefined);
    ids.push(String(requestId));
  }
  return ids;
}

function replayPendingQuestions(host: ProtocolHost, list: unknown): string[] {
  const ids: string[] = [];
  for (const entry of Array.isArray(list) ? list : []) {
    const requestId = either(entry, "requestId", "request_id");
    const asked = platformQuestionOf(entry);
    if (!isRequestId(requestId) || !asked) continue;
    host.store.questionSources.set(requestKey(requestId), "mzx");
    host.callbacks.onAskUser?.({ requestId, question: asked.question, options: asked.options, source: "mzx" });
    ids.push(String(requestId));
  }
  return ids;
}

export function applySnapshot(host: ProtocolHost, snapshot: JsonObject): void {
  const { port, callbacks } = host;
  applyState(host, snapshot);
  port.markRestored();
  callbacks.onResync?.(snapshot);
  const permissions = either(snapshot, "pendingPermissions", "pending_permissions");
  const questions = either(snapshot, "pendingAskUsers", "pending_ask_users");
  const permissionIds = replayPendingPermissions(host, permissions);
  const askUserIds = replayPendingQuestions(host, questions);
  if (permissions !== undefined && questions !== undefined) callbacks.onPendingAttention?.({ permissionIds, askUserIds });
  const queued = readPromptQueue(either(snapshot, "queuedPrompts", "queued_prompts"));
  if (queued) callbacks.onPromptQueue?.(queued);
  if (snapshot.ports !== undefined || snapshot.portDetection !== undefined || snapshot.port_detection !== undefined) {
    callbacks.onPorts?.(readPorts(snapshot));
  }
  port.becomeReady(ChatSentences.resynchronized);
}
