// "session/update": the agent's messages, tool calls, plans and session state.
import type { MessageRole, SubagentInfo } from "./acp-events.ts";
import type { BackgroundTask, CompactionState } from "./acp-state.ts";
import { planEntriesOf } from "./active-turn.ts";
import { contentText, messageAttachmentsOf, richContentOf, subagentOf } from "./content-readers.ts";
import { firstText, isObject, optionalText, type JsonObject } from "./json-values.ts";
import type { ProtocolHost } from "./protocol-host.ts";
import { collaborationPlanModeChange, commandsChange, sessionConfigurationChange } from "./session-config.ts";
import { commandListOf, either, mergeBackgroundTask, readConfigOptions, readContextUsage, readModeState, readRateLimit, readSessionGoal } from "./session-records.ts";
import { todoListOf } from "./tool-call-payload.ts";
import { isLingeringWarning, sessionFailureIn } from "./turn-completion.ts";

/** Kinds the stored transcript already holds while "session/load" replays history. */
const HISTORY_KINDS: ReadonlySet<string> = new Set([
  "agent_message_chunk",
  "user_message_chunk",
  "agent_thought_chunk",
  "tool_call",
  "tool_call_update",
  "plan",
]);

const CHUNK_ROLES: Readonly<Record<string, MessageRole>> = {
  agent_message_chunk: "assistant",
  user_message_chunk: "user",
  agent_thought_chunk: "thought",
};

const COMPACTION_STATES: Readonly<Record<string, CompactionState["state"]>> = {
  completed: "completed",
  failed: "failed",
  pending: "running",
  in_progress: "running",
};

function replayedField(replayed: boolean): { replayed?: true } {
  return replayed ? { replayed: true } : {};
}

/** The subagent of an update: a known Kiro subagent session, else what its metadata says. */
export function updateSubagent(host: ProtocolHost, sessionId: string | undefined, update: JsonObject): SubagentInfo | undefined {
  const kiro = sessionId ? host.store.kiroSubagents.get(sessionId) : undefined;
  return kiro ?? subagentOf(update);
}

function emitMessageDelta(host: ProtocolHost, role: MessageRole, update: JsonObject, subagent: SubagentInfo | undefined, replayed: boolean): void {
  if (host.store.effortChanging) return;
  const rich = role === "assistant" && !subagent ? richContentOf(update.content) : undefined;
  const text = rich ? "" : contentText(update.content);
  const meta = isObject(update._meta) ? update._meta : {};
  const attachments = role === "user" ? messageAttachmentsOf(meta) : undefined;
  if (text === "" && !attachments && !rich) return;
  const author = role === "user" && isObject(meta.mirtolex) ? meta.mirtolex : {};
  host.callbacks.onMessageDelta?.({
    role,
    text,
    ...(attachments ? { attachments } : {}),
    ...(rich ? { content: rich } : {}),
    ...replayedField(replayed),
    ...optionalText("messageId", firstText(update, "messageId", "message_id")),
    ...optionalText("authorUserId", firstText(author, "authorUserId", "author_user_id")),
    ...optionalText("authorEmail", firstText(author, "authorEmail", "author_email")),
    ...optionalText("actionId", firstText(author, "actionId", "action_id")),
    ...optionalText("parentToolCallId", subagent?.parentToolCallId),
    ...(subagent ? { subagent } : {}),
  });
}

function checkTodoAndCompaction(host: ProtocolHost, update: JsonObject, replayed: boolean): void {
  const { store } = host;
  const toolCallId = firstText(update, "toolCallId", "tool_call_id");
  const meta = isObject(update._meta) ? update._meta : {};
  if (toolCallId && firstText(meta.kiro, "toolName", "tool_name") === "todo_list") store.todoToolCallIds.add(toolCallId);
  if (toolCallId && store.todoToolCallIds.has(toolCallId)) {
    const entries = todoListOf(either(update, "rawOutput", "raw_output"));
    if (entries) host.callbacks.onPlan?.({ entries, source: "native", ...replayedField(replayed) });
  }
  const compaction = meta.contextCompaction;
  const state = isObject(compaction) && typeof compaction.status === "string" ? COMPACTION_STATES[compaction.status] : undefined;
  if (state) store.update({ compaction: { state, summary: "" } });
}

function mergeTasks(host: ProtocolHost, kind: string, update: JsonObject): void {
  const id = firstText(update, "asyncTaskId", "async_task_id");
  if (!id) return;
  const tasks = host.store.state.backgroundTasks ?? {};
  const previous = tasks[id];
  if (kind !== "async_task_spawned" && !previous) return;
  const merged: BackgroundTask = mergeBackgroundTask(update, previous);
  const task = kind === "async_task_spawned" && !firstText(update, "state") ? { ...merged, state: "running" } : merged;
  host.store.update({ backgroundTasks: { ...tasks, [id]: task } });
}

function sessionInfo(host: ProtocolHost, update: JsonObject): void {
  const { store } = host;
  const meta = isObject(update._meta) ? update._meta : {};
  const change: { -readonly [K in keyof typeof store.state]?: (typeof store.state)[K] } = {};
  const title = firstText(update, "title");
  if (title) change.sessionTitle = title;
  const codex = isObject(meta.codex) ? meta.codex : {};
  const activity = firstText(codex.threadStatus, "type");
  if (activity === "active" || activity === "idle") change.agentActivity = activity;
  const failure = sessionFailureIn(meta);
  if (failure) {
    change.sessionFailure = failure;
    store.keptWarning = isLingeringWarning(failure) ? failure : null;
  }
  if ("goal" in meta) {
    if (meta.goal === null) change.goal = null;
    else {
      const goal = readSessionGoal(meta.goal);
      if (goal) change.goal = goal;
    }
  }
  store.update(change);
}

function currentModeUpdate(host: ProtocolHost, update: JsonObject): void {
  const currentModeId = firstText(update, "currentModeId") ?? firstText(update, "current_mode_id");
  if (currentModeId) setCurrentMode(host, currentModeId, update);
}

/** The current mode changes; the known modes stay unless the source lists its own. */
export function setCurrentMode(host: ProtocolHost, currentModeId: string, source: JsonObject): void {
  const listed = readModeState({ currentModeId, availableModes: either(source, "availableModes", "available_modes") });
  const known = host.store.state.modeState;
  const modeState = listed ?? (known ? { ...known, currentModeId } : undefined);
  if (modeState) host.store.update({ modeState });
}

/** A command list, and the slash-transport effort it may carry. */
export function applyCommands(host: ProtocolHost, list: readonly unknown[]): void {
  const { store } = host;
  store.update(commandsChange(list, store.state, store.lastEffortId));
}

function configOptionUpdate(host: ProtocolHost, update: JsonObject): void {
  const { store } = host;
  store.update(sessionConfigurationChange(update, store.state));
  const options = readConfigOptions(either(update, "configOptions", "config_options"));
  store.update(collaborationPlanModeChange(options, store.state.planMode ?? null));
}

export function handleSessionUpdate(host: ProtocolHost, params: unknown, replayed: boolean): void {
  if (!isObject(params) || !isObject(params.update)) return;
  const { store, callbacks } = host;
  const update = params.update;
  const kind = firstText(update, "sessionUpdate") ?? firstText(update, "session_update");
  if (!kind) return;
  if (host.port.sessionLoading && HISTORY_KINDS.has(kind)) return;
  const sessionId = firstText(params, "sessionId") ?? firstText(params, "session_id");
  const role = CHUNK_ROLES[kind];
  if (role) {
    emitMessageDelta(host, role, update, updateSubagent(host, sessionId, update), replayed);
    return;
  }
  switch (kind) {
    case "tool_call": {
      checkTodoAndCompaction(host, update, replayed);
      const subagent = updateSubagent(host, sessionId, update);
      const toolKind = firstText(update, "kind");
      callbacks.onToolCall?.({
        toolCallId: firstText(update, "toolCallId", "tool_call_id") ?? "",
        title: firstText(update, "title") ?? "Tool call",
        ...(toolKind ? { kind: toolKind } : {}),
        status: firstText(update, "status") ?? "pending",
        raw: update,
        ...(subagent ? { subagent } : {}),
        ...replayedField(replayed),
      });
      return;
    }
    case "tool_call_update": {
      checkTodoAndCompaction(host, update, replayed);
      const subagent = updateSubagent(host, sessionId, update);
      const title = firstText(update, "title");
      callbacks.onToolCallUpdate?.({
        toolCallId: firstText(update, "toolCallId", "tool_call_id") ?? "",
        status: firstText(update, "status") ?? "",
        ...(title ? { title } : {}),
        raw: update,
        ...(subagent ? { subagent } : {}),
        ...replayedField(replayed),
      });
      return;
    }
    case "plan": {
      const proposalId = firstText(update, "planId", "plan_id", "messageId", "message_id");
      callbacks.onPlan?.({ ...(proposalId ? { proposalId } : {}), entries: planEntriesOf(update.entries), source: "native", ...replayedField(replayed) });
      return;
    }
    case "usage_update": {
      const usage = readContextUsage(update, store.state.usage);
      const meta = isObject(update._meta) ? update._meta : {};
      const rateLimit = readRateLimit(meta["_claude/rateLimit"]);
      store.update({ ...(usage ? { usage } : {}), ...(rateLimit ? { rateLimit } : {}) });
      return;
    }
    case "session_info_update":
      sessionInfo(host, update);
      return;
    case "available_commands_update": {
      const list = commandListOf(update);
      if (list) applyCommands(host, list);
      return;
    }
    case "current_mode_update":
      currentModeUpdate(host, update);
      return;
    case "async_task_spawned":
    case "async_task_progress":
    case "async_task_state_update":
      mergeTasks(host, kind, update);
      return;
    case "model_routed": {
      const model = firstText(update, "model");
      if (model) store.update({ routedModelId: model });
      return;
    }
    case "config_option_update":
      configOptionUpdate(host, update);
      return;
    default:
      return;
  }
}
