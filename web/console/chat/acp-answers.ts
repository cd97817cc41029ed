// Answers to the client's own requests: results applied, failures rolled back or reported.
import type { ProtocolRequestKind } from "./acp-connection.ts";
import type { AcpRpcError } from "./acp-frame.ts";
import { attachErrorText, shortAttachErrorText } from "./attach-errors.ts";
import { ChatSentences } from "./attach-status.ts";
import { completeSlashEffort, failSlashEffort, makeEffortCurrent } from "./effort-changes.ts";
import { firstText, isObject } from "./json-values.ts";
import type { ProtocolHost } from "./protocol-host.ts";
import { planModeChangeOf, sessionConfigurationChange } from "./session-config.ts";
import { readModeState, readPlanMode } from "./session-records.ts";
import { turnCompletionChange, turnUsageChange } from "./turn-completion.ts";

const TURN_ACTIVE = -32009;

/** Requests whose failure only undoes what the client showed before the answer. */
const ROLLBACK_KINDS: ReadonlySet<ProtocolRequestKind> = new Set([
  "set_mode",
  "set_plan_mode",
  "set_model",
  "set_config",
  "set_effort",
  "set_effort_config",
  "take_control",
  "release_control",
  "snapshot",
  "stop_task",
  "goal",
]);

function stopReasonOf(result: unknown): string {
  return firstText(result, "stopReason", "stop_reason") ?? "end_turn";
}

function onError(host: ProtocolHost, kind: ProtocolRequestKind, id: string, error: AcpRpcError, rollback: object | undefined, clientMessageId: string | undefined): void {
  const { store, port, callbacks } = host;
  if (kind === "prompt") {
    const message = shortAttachErrorText(attachErrorText(error));
    callbacks.onPromptRejected?.({
      clientMessageId: clientMessageId ?? "",
      reason: error.code === TURN_ACTIVE ? "turn_active" : "refused",
      ...(message ? { message } : {}),
    });
    return;
  }
  if (kind === "snapshot" && !port.restored && !port.ready) {
    port.protocolFailure(ChatSentences.snapshotNotRestored);
    return;
  }
  if (ROLLBACK_KINDS.has(kind)) {
    if (rollback) store.update(rollback);
    if (kind === "set_effort") failSlashEffort(host, id);
    else store.pendingEfforts.delete(id);
  }
}

function onResult(host: ProtocolHost, kind: ProtocolRequestKind, id: string, result: unknown): void {
  const { store, port, callbacks } = host;
  switch (kind) {
    case "set_mode":
    case "set_model":
    case "set_config":
      if (isObject(result)) store.update({ ...sessionConfigurationChange(result, store.state), ...planModeChangeOf(result) });
      return;
    case "set_plan_mode": {
      if (!isObject(result)) return;
      const modes = readModeState(result.modes);
      const planMode = readPlanMode(result.planMode) ?? readPlanMode(result);
      store.update({ ...sessionConfigurationChange(result, store.state), ...(modes ? { modeState: modes } : {}), ...(planMode ? { planMode } : {}) });
      return;
    }
    case "set_effort_config": {
      const effortId = store.pendingEfforts.get(id);
      store.pendingEfforts.delete(id);
      if (isObject(result)) store.update(sessionConfigurationChange(result, store.state));
      if (effortId !== undefined) makeEffortCurrent(host, effortId);
      return;
    }
    case "set_effort":
      // A matching turn completion may have finished the change already.
      if (completeSlashEffort(host, id)) callbacks.onTurnEnded?.(stopReasonOf(result));
      return;
    case "take_control":
      port.setRole("controller", "control_transferred");
      return;
    case "release_control":
      port.setRole("observer", "control_released");
      return;
    case "prompt": {
      const meta = isObject(result) ? result._meta : undefined;
      store.update(turnCompletionChange(meta, store.state, store.keptWarning));
      store.keptWarning = null;
      if (isObject(result)) store.update(turnUsageChange(result.usage, store.state));
      callbacks.onTurnEnded?.(stopReasonOf(result));
      return;
    }
    default:
      return;
  }
}

export function handleAnswer(host: ProtocolHost, kind: ProtocolRequestKind, id: string, answer: { readonly result?: unknown; readonly error?: AcpRpcError }): void {
  const { store } = host;
  const rollback = store.rollbacks.get(id);
  store.rollbacks.delete(id);
  const clientMessageId = store.promptMessageIds.get(id);
  store.promptMessageIds.delete(id);
  if (answer.error) onError(host, kind, id, answer.error, rollback, clientMessageId);
  else onResult(host, kind, id, answer.result);
}
