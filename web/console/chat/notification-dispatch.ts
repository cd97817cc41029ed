// The server's notifications, the Kiro agent's own among them. A malformed one is dropped.
import type {
  AskUserOutcome,
  DetectedPort,
  KiroSubagent,
  PortsRecord,
  PromptQueueEntry,
  PromptQueueState,
  RunStatus,
  SessionNoticeLevel,
} from "./acp-events.ts";
import type { CompactionState } from "./acp-state.ts";
import { validateAgentStreamFrame } from "./agent-stream-validator.ts";
import { abandonSlashEfforts, completeSlashEffort } from "./effort-changes.ts";
import { firstText, isObject, isRequestId, nonEmptyText, nonEmptyTexts, optionalText, type JsonObject } from "./json-values.ts";
import type { ProtocolHost } from "./protocol-host.ts";
import { planModeChangeOf, sessionConfigurationChange } from "./session-config.ts";
import { commandListOf, contextPercentOf, either, readAuthStatus } from "./session-records.ts";
import { turnCompletionChange, turnUsageChange } from "./turn-completion.ts";
import { applyCommands, handleSessionUpdate, setCurrentMode } from "./update-dispatch.ts";

const RUN_STATUSES: ReadonlySet<string> = new Set<RunStatus>([
  "queued",
  "provisioning",
  "running",
  "pausing",
  "paused",
  "cancelling",
  "cancelled",
  "succeeded",
  "failed",
]);
const QUEUE_STATES: ReadonlySet<string> = new Set<PromptQueueState>(["queued", "sending", "delivered", "failed", "withdrawn"]);
const NOTICE_LEVELS: ReadonlySet<string> = new Set<SessionNoticeLevel>(["info", "warning", "error"]);
const ASK_USER_OUTCOMES: ReadonlySet<string> = new Set<AskUserOutcome>(["answered", "cancelled", "expired"]);
const KIRO_COMPACTION: Readonly<Record<string, CompactionState["state"]>> = { started: "running", completed: "completed", failed: "failed" };
const MAX_MCP_ERROR_LENGTH = 240;

export function readPorts(params: JsonObject): PortsRecord {
  const seen = new Set<number>();
  const ports: DetectedPort[] = [];
  for (const entry of Array.isArray(params.ports) ? params.ports : []) {
    const port = isObject(entry) ? entry.port : undefined;
    if (typeof port !== "number" || !Number.isInteger(port) || port < 1 || port > 65_535 || seen.has(port)) continue;
    seen.add(port);
    ports.push({ port, source: "detected", ...optionalText("firstSeenAt", firstText(entry, "firstSeenAt", "first_seen_at")) });
  }
  const detection = either(params, "portDetection", "port_detection");
  const source = isObject(detection) ? detection : {};
  const generation = source.generation;
  const permittedRange = either(source, "permittedRange", "permitted_range");
  return {
    ports,
    detecting: typeof source.active === "boolean" ? source.active : true,
    generation: typeof generation === "number" && Number.isFinite(generation) ? generation : 0,
    ...optionalText("observedAt", firstText(source, "observedAt", "observed_at")),
    ...(permittedRange !== undefined ? { permittedRange } : {}),
  };
}

export function readPromptQueue(list: unknown): PromptQueueEntry[] | undefined {
  if (!Array.isArray(list)) return undefined;
  const prompts: PromptQueueEntry[] = [];
  for (const entry of list) {
    const actionId = firstText(entry, "actionId", "action_id");
    const state = isObject(entry) ? entry.state : undefined;
    if (!actionId || typeof state !== "string" || !QUEUE_STATES.has(state)) continue;
    prompts.push({
      actionId,
      text: typeof (entry as JsonObject).text === "string" ? ((entry as JsonObject).text as string) : "",
      state: state as PromptQueueState,
      ...optionalText("authorUserId", firstText(entry, "authorUserId", "author_user_id")),
      ...optionalText("error", firstText(entry, "error")),
      ...optionalText("queuedAt", firstText(entry, "queuedAt", "queued_at")),
    });
  }
  return prompts;
}

function agentEvent(host: ProtocolHost, params: JsonObject, seq: number | undefined): void {
  const frame = isObject(params.event) ? params.event : params;
  let validated;
  try {
    validated = validateAgentStreamFrame(frame);
  } catch {
    return;
  }
  const binding = host.port.binding;
  if (!binding || validated.seq !== seq) return;
  if (
    validated.runId !== binding.runId ||
    validated.runtimeSessionId !== binding.runtimeSessionId ||
    validated.threadId !== binding.threadId ||
    validated.assignmentGeneration !== binding.assignmentGeneration
  ) {
    return;
  }
  host.callbacks.onAgentEvent?.(validated);
}

function sessionNotice(host: ProtocolHost, params: JsonObject): void {
  const message = typeof params.message === "string" ? params.message.trim() : "";
  if (!message) return;
  const level = typeof params.level === "string" && NOTICE_LEVELS.has(params.level) ? (params.level as SessionNoticeLevel) : "warning";
  host.callbacks.onSessionNotice?.({
    level,
    code: firstText(params, "code") ?? "",
    message,
    ...optionalText("requestedMode", firstText(params, "requestedMode", "requested_mode")),
    ...optionalText("currentMode", firstText(params, "currentMode", "current_mode")),
    ...optionalText("rule", firstText(params, "rule")),
    ...optionalText("requested", firstText(params, "requested")),
    ...optionalText("allowed", firstText(params, "allowed")),
  });
}

function turnCompleted(host: ProtocolHost, params: JsonObject): void {
  const { store, callbacks } = host;
  store.update(turnUsageChange(params.usage, store.state));
  const failed = params.status === "failed";
  if (!failed) {
    store.update(turnCompletionChange(params._meta, store.state, store.keptWarning));
    store.keptWarning = null;
  }
  const turnId = firstText(params, "turnId", "turn_id");
  const colon = turnId?.indexOf(":") ?? -1;
  if (turnId && colon >= 0) completeSlashEffort(host, turnId.slice(colon + 1));
  const errorText = firstText(params, "errorMessage", "error_message");
  const actionId = firstText(params, "actionId", "action_id");
  if (failed && actionId) callbacks.onPromptCommandFailed?.({ actionId, message: errorText ?? "" });
  const stopReason = firstText(params, "stopReason", "stop_reason") ?? "end_turn";
  if (errorText) callbacks.onTurnEnded?.(stopReason, errorText);
  else callbacks.onTurnEnded?.(stopReason);
}

function askUserResolved(host: ProtocolHost, params: JsonObject, replayed: boolean): void {
  const requestId = either(params, "requestId", "request_id");
  const question = nonEmptyText(params.question);
  const outcome = params.outcome;
  if (!isRequestId(requestId) || !question || typeof outcome !== "string" || !ASK_USER_OUTCOMES.has(outcome)) return;
  host.store.forgetRequest(requestId);
  const answer = outcome === "answered" ? nonEmptyText(params.answer) : undefined;
  host.callbacks.onAskUserResolved?.({
    requestId,
    question,
    options: nonEmptyTexts(params.options),
    outcome: outcome as AskUserOutcome,
    ...(answer ? { answer } : {}),
    ...(replayed ? { replayed: true } : {}),
  });
}

function attentionWithdrawn(host: ProtocolHost, params: JsonObject): void {
  const ids = Array.isArray(params.requestIds) ? params.requestIds.filter(isRequestId) : [];
  if (ids.length === 0) return;
  for (const id of ids) host.store.forgetRequest(id);
  host.callbacks.onAttentionWithdrawn?.(ids);
}

function childRestarted(host: ProtocolHost, params: JsonObject): void {
  const { store, callbacks, port } = host;
  store.mcpNotices.clear();
  store.update({ backgroundTasks: {}, compaction: null, sandboxActivity: null, sessionFailure: null, goal: null, authStatus: null });
  abandonSlashEfforts(host);
  const generation = params.generation;
  callbacks.onRuntimeRestarted?.({
    reason: firstText(params, "reason") ?? "restarted",
    generation: typeof generation === "number" && Number.isFinite(generation) ? generation : null,
  });
  port.requestSnapshot();
}

function activity(host: ProtocolHost, params: JsonObject): void {
  const observedAt = firstText(params, "observedAt", "observed_at");
  if (!observedAt) return;
  const cpu = either(params, "cpuMillicores", "cpu_millicores");
  const memory = either(params, "memoryBytes", "memory_bytes");
  host.store.update({
    sandboxActivity: {
      observedAt,
      receivedAt: host.now().toISOString(),
      ...(typeof cpu === "number" && Number.isFinite(cpu) ? { cpuMillicores: cpu } : {}),
      ...(typeof memory === "number" && Number.isFinite(memory) ? { memoryBytes: memory } : {}),
    },
  });
}

function typingHint(host: ProtocolHost, params: JsonObject): void {
  const attachSessionId = firstText(params, "attachSessionId", "attach_session_id");
  if (!attachSessionId) return;
  host.callbacks.onTypingHint?.({
    attachSessionId,
    userId: firstText(params, "userId", "user_id") ?? "",
    email: firstText(params, "email") ?? "",
    typing: params.typing === true,
  });
}

// ---- the Kiro agent's notifications ----

function mcpNotice(host: ProtocolHost, params: JsonObject, kind: "init_failure" | "oauth"): void {
  const name = (firstText(params, "serverName") ?? firstText(params, "name") ?? "").trim();
  const memory = `${kind}\0${name}`;
  if (!name || host.store.mcpNotices.has(memory)) return;
  host.store.mcpNotices.add(memory);
  if (kind === "oauth") {
    host.callbacks.onSessionNotice?.({
      level: "warning",
      code: "mcp_oauth_request",
      serverName: name,
      message: `MCP server ${name} needs authorization, so its tools are unavailable.`,
    });
    return;
  }
  const error = firstText(params, "error") ?? firstText(params.error, "message");
  const message = error ? `MCP server ${name} failed to start: ${error.slice(0, MAX_MCP_ERROR_LENGTH)}` : `MCP server ${name} failed to start.`;
  host.callbacks.onSessionNotice?.({ level: "error", code: "mcp_server_init_failure", serverName: name, message });
}

function kiroCompaction(host: ProtocolHost, params: JsonObject): void {
  const status = params.status;
  const type = isObject(status) ? firstText(status, "type") : typeof status === "string" ? status : undefined;
  const state = type ? KIRO_COMPACTION[type] : undefined;
  if (!state) return;
  const source = isObject(status) ? status : params;
  const reason = firstText(source, "reason");
  host.store.update({ compaction: { state, summary: firstText(source, "summary") ?? "", ...(reason ? { reason } : {}) } });
}

function kiroSubagents(host: ProtocolHost, params: JsonObject): void {
  const { store } = host;
  const subagents: KiroSubagent[] = [];
  for (const entry of Array.isArray(params.subagents) ? params.subagents : []) {
    const sessionId = firstText(entry, "sessionId", "session_id");
    if (!sessionId || !isObject(entry)) continue;
    const status = entry.status;
    const path = firstText(entry, "sessionName", "session_name", "agentName", "agent_name", "name");
    const record: KiroSubagent = {
      provider: "kiro",
      parentToolCallId: store.kiroSubagents.get(sessionId)?.parentToolCallId ?? store.kiroSubagentToolCallId ?? `kiro-subagent-${sessionId}`,
      threadId: sessionId,
      ...(path ? { path } : {}),
      activity: firstText(status, "type", "message") ?? firstText(entry, "status", "state") ?? "running",
    };
    store.kiroSubagents.set(sessionId, record);
    subagents.push(record);
  }
  host.callbacks.onSubagentListUpdate?.({ provider: "kiro", subagents, pendingStages: either(params, "pendingStages", "pending_stages") ?? null, raw: params });
}

function kiroSessionUpdate(host: ProtocolHost, params: JsonObject, replayed: boolean): void {
  const update = isObject(params.update) ? params.update : undefined;
  if (!update || (firstText(update, "sessionUpdate") ?? firstText(update, "session_update")) !== "tool_call_chunk") return;
  const { store } = host;
  const sessionId = firstText(params, "sessionId", "session_id");
  const toolCallId = firstText(update, "toolCallId", "tool_call_id") ?? "";
  const subagent = sessionId ? store.kiroSubagents.get(sessionId) : undefined;
  const title = firstText(update, "title");
  const mainSession = !sessionId || sessionId === host.port.sessionId;
  if (mainSession && title === "subagent" && toolCallId) store.kiroSubagentToolCallId = toolCallId;
  const kind = firstText(update, "kind");
  host.callbacks.onToolCall?.({
    toolCallId,
    title: title ?? "Subagent tool",
    ...(kind ? { kind } : {}),
    status: "in_progress",
    raw: update,
    ...(subagent ? { subagent } : {}),
    ...(replayed ? { replayed: true } : {}),
  });
}

function kiroNotification(host: ProtocolHost, path: string, params: JsonObject, replayed: boolean): void {
  switch (path) {
    case "/commands/available": {
      const list = commandListOf(params);
      if (list) applyCommands(host, list);
      return;
    }
    case "/agent/switched": {
      const agentName = firstText(params, "agentName", "agent_name");
      if (agentName) setCurrentMode(host, agentName, {});
      return;
    }
    case "/subagent/list_update":
      kiroSubagents(host, params);
      return;
    case "/session/update":
      kiroSessionUpdate(host, params, replayed);
      return;
    case "/compaction/status":
      kiroCompaction(host, params);
      return;
    case "/mcp/server_init_failure":
      mcpNotice(host, params, "init_failure");
      return;
    case "/mcp/oauth_request":
      mcpNotice(host, params, "oauth");
      return;
    default:
      return;
  }
}

export function handleNotification(host: ProtocolHost, method: string, params: unknown, replayed: boolean, seq: number | undefined): void {
  const { store, port, callbacks } = host;
  const percent = contextPercentOf(method, params);
  if (percent !== undefined) store.update({ contextPercent: percent });
  if (method === "session/update") {
    handleSessionUpdate(host, params, replayed);
    return;
  }
  if (!isObject(params)) return;
  const kiroPrefix = `_${host.config.kiroMethodDomain}/`;
  if (method.startsWith(kiroPrefix)) {
    kiroNotification(host, method.slice(kiroPrefix.length - 1), params, replayed);
    return;
  }
  switch (method) {
    case "$/mzx/event":
      agentEvent(host, params, seq);
      return;
    case "$/mzx/controller_replaced":
      port.setRole("observer", firstText(params, "reason") ?? "controller_replaced");
      return;
    case "$/mzx/session_notice":
      sessionNotice(host, params);
      return;
    case "$/mzx/turn_completed":
      turnCompleted(host, params);
      return;
    case "_auth/status_update": {
      const authStatus = params.authStatus === null ? null : readAuthStatus(params.authStatus);
      if (authStatus !== undefined) store.update({ authStatus });
      return;
    }
    case "$/mzx/ask_user_resolved":
      askUserResolved(host, params, replayed);
      return;
    case "$/mzx/attention_withdrawn":
      attentionWithdrawn(host, params);
      return;
    case "$/mzx/prompt_queue": {
      const prompts = readPromptQueue(params.prompts);
      if (prompts) callbacks.onPromptQueue?.(prompts);
      return;
    }
    case "$/mzx/turn_steered":
      callbacks.onTurnSteered?.(params);
      return;
    case "$/mzx/run/status": {
      const status = params.status;
      if (typeof status !== "string" || !RUN_STATUSES.has(status)) return;
      callbacks.onRunStatus?.(status as RunStatus);
      if (status === "cancelled") callbacks.onTurnEnded?.("cancelled");
      return;
    }
    case "runtime.child_restarted":
      childRestarted(host, params);
      return;
    case "$/mzx/ports":
      callbacks.onPorts?.(readPorts(params));
      return;
    case "$/mzx/activity":
      activity(host, params);
      return;
    case "$/mzx/presence":
      port.setPresence(params.attachments);
      return;
    case "$/mzx/typing":
      typingHint(host, params);
      return;
    case "$/mzx/session_config":
      store.update({ ...sessionConfigurationChange(params, store.state), ...planModeChangeOf(params) });
      return;
    default:
      return;
  }
}
