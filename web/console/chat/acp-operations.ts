// The client's own requests: each checks its preconditions, shows its change at once where it
// has one, keeps what to restore should the agent refuse, and says whether it was sent.
import { runtimeParams } from "./acp-binding.ts";
import type { ProtocolRequestKind } from "./acp-connection.ts";
import type { MessageAttachment } from "./acp-events.ts";
import type { AcpClientState } from "./acp-state.ts";
import type { ProtocolHost } from "./protocol-host.ts";
import {
  currentModelSupportsEffort,
  modelOptionOf,
  optimisticModeChange,
  optimisticOptionChange,
  thoughtLevelOptionOf,
} from "./session-config.ts";

export interface PromptOptions {
  readonly attachments?: readonly (Partial<MessageAttachment> & { readonly id?: string })[];
  readonly clientMessageId?: string;
}

function canDrive(host: ProtocolHost): string | null {
  const { port } = host;
  return port.attachmentRole === "controller" && port.ready ? port.sessionId : null;
}

function controllerSession(host: ProtocolHost): string | null {
  return host.port.attachmentRole === "controller" ? host.port.sessionId : null;
}

/** Sends a request whose optimistic change is rolled back to `before` if the agent refuses it. */
function optimistic(
  host: ProtocolHost,
  kind: ProtocolRequestKind,
  method: string,
  params: unknown,
  before: Partial<AcpClientState>,
  change: Partial<AcpClientState>,
): boolean {
  const id = host.port.request(kind, method, params);
  if (id === undefined) return false;
  host.store.rollbacks.set(id, before);
  host.store.update(change);
  return true;
}

export function sendPrompt(host: ProtocolHost, text: string, options: PromptOptions = {}): boolean {
  const sessionId = canDrive(host);
  if (!sessionId) return false;
  const clientMessageId = options.clientMessageId?.trim() || `msg_${host.randomId()}`;
  const attachments = options.attachments ?? [];
  const attachmentIds = attachments.flatMap((attachment) => (typeof attachment.id === "string" && attachment.id !== "" ? [attachment.id] : []));
  host.callbacks.onMessageDelta?.({
    role: "user",
    text,
    clientMessageId,
    ...(attachments.length > 0 ? { attachments: attachments as readonly MessageAttachment[] } : {}),
  });
  const id = host.port.request("prompt", "session/prompt", {
    sessionId,
    prompt: text === "" ? [] : [{ type: "text", text }],
    _meta: { mirtolex: { clientMessageId, ...(attachmentIds.length > 0 ? { attachmentIds } : {}) } },
  });
  if (id === undefined) return false;
  host.store.promptMessageIds.set(id, clientMessageId);
  return true;
}

export function setMode(host: ProtocolHost, modeId: string): boolean {
  const sessionId = canDrive(host);
  const { state } = host.store;
  if (!sessionId || !state.modeState?.availableModes.some((mode) => mode.id === modeId)) return false;
  const before = { modeState: state.modeState, planMode: state.planMode, configOptions: state.configOptions };
  return optimistic(host, "set_mode", "session/set_mode", { sessionId, modeId }, before, optimisticModeChange(state, modeId));
}

export function setEmulatedPlanMode(host: ProtocolHost, active: boolean): boolean {
  const sessionId = canDrive(host);
  if (!sessionId) return false;
  const before = { planMode: host.store.state.planMode };
  return optimistic(host, "set_plan_mode", "$/mzx/plan_mode", { sessionId, active }, before, { planMode: { active, emulated: true } });
}

export function setConfigOption(host: ProtocolHost, configId: string, value: string): boolean {
  const { state } = host.store;
  const option = state.configOptions?.find((entry) => entry.configId === configId);
  if (!option || !option.options.some((entry) => entry.value === value)) return false;
  const sessionId = canDrive(host);
  if (!sessionId) return false;
  if (option.currentValue === value) return true;
  const before = { configOptions: state.configOptions, modeState: state.modeState, modelState: state.modelState, effortState: state.effortState };
  const params = { sessionId, configId, type: "id", value };
  return optimistic(host, "set_config", "session/set_config_option", params, before, optimisticOptionChange(state, configId, value));
}

export function setModel(host: ProtocolHost, modelId: string): boolean {
  const sessionId = canDrive(host);
  const { state } = host.store;
  const models = state.modelState;
  if (!sessionId || !models?.availableModels.some((model) => model.modelId === modelId)) return false;
  const modelOption = modelOptionOf(state.configOptions);
  if (modelOption) return setConfigOption(host, modelOption.configId, modelId);
  const change = { modelState: { ...models, currentModelId: modelId } };
  return optimistic(host, "set_model", "session/set_model", { sessionId, modelId }, { modelState: models }, change);
}

export function setEffort(host: ProtocolHost, effortId: string): boolean {
  const sessionId = canDrive(host);
  const { store } = host;
  const effort = store.state.effortState;
  if (!sessionId || !currentModelSupportsEffort(store.state.modelState) || store.pendingEfforts.size > 0) return false;
  if (!effort?.availableEfforts.some((level) => level.id === effortId)) return false;
  if (effort.currentEffortId === effortId) return true;
  if (effort.transport === "config") {
    const option = thoughtLevelOptionOf(store.state.configOptions);
    if (!option?.options.some((entry) => entry.value === effortId)) return false;
    const id = host.port.request("set_effort_config", "session/set_config_option", { sessionId, configId: option.configId, type: "id", value: effortId });
    if (id === undefined) return false;
    store.pendingEfforts.set(id, effortId);
    return true;
  }
  const id = host.port.request("set_effort", "session/prompt", {
    sessionId,
    prompt: [{ type: "text", text: `/effort ${effortId}` }],
    _meta: { mirtolex: { control: "effort" } },
  });
  if (id === undefined) return false;
  store.pendingEfforts.set(id, effortId);
  store.effortChanging = true;
  return true;
}

export function cancelTurn(host: ProtocolHost): boolean {
  const sessionId = controllerSession(host);
  return sessionId !== null && host.port.send({ method: "session/cancel", params: { sessionId } });
}

export function stopBackgroundTask(host: ProtocolHost, taskId: string): boolean {
  const task = host.store.state.backgroundTasks?.[taskId];
  const sessionId = controllerSession(host);
  if (!task?.canStop || task.state !== "running" || !sessionId) return false;
  return host.port.request("stop_task", "_session/async_task/stop", { sessionId, asyncTaskId: taskId }) !== undefined;
}

export function setGoal(host: ProtocolHost, objective: string): boolean {
  const sessionId = controllerSession(host);
  const trimmed = objective.trim();
  if (!sessionId || trimmed === "") return false;
  return host.port.request("goal", "_session/goal", { sessionId, action: "set", objective: trimmed }) !== undefined;
}

export function clearGoal(host: ProtocolHost): boolean {
  const sessionId = controllerSession(host);
  return sessionId !== null && host.port.request("goal", "_session/goal", { sessionId, action: "clear" }) !== undefined;
}

export function withdrawQueuedPrompt(host: ProtocolHost, actionId: string): boolean {
  if (host.port.attachmentRole !== "controller" || actionId === "") return false;
  return host.port.send({ method: "$/mzx/prompt_queue/withdraw", params: { actionId } });
}

export function sendTyping(host: ProtocolHost, typing: boolean): boolean {
  return host.port.authenticated && host.port.send({ method: "$/mzx/typing", params: { version: 1, typing } });
}

export function takeControl(host: ProtocolHost): boolean {
  const { port } = host;
  if (!port.ready || port.attachmentRole === "controller" || !port.binding) return port.attachmentRole === "controller";
  return port.request("take_control", "$/mzx/take_control", runtimeParams(port.binding)) !== undefined;
}

export function releaseControl(host: ProtocolHost): boolean {
  const { port } = host;
  if (!port.ready || port.attachmentRole !== "controller" || !port.binding) return port.attachmentRole === "observer";
  return port.request("release_control", "$/mzx/release_control", runtimeParams(port.binding)) !== undefined;
}
