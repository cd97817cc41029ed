// Effort changes in flight. Over the slash transport the agent answers "/effort" as a turn of
// its own, whose reply stays hidden until the change completes.
import type { ProtocolHost } from "./protocol-host.ts";

export function makeEffortCurrent(host: ProtocolHost, effortId: string): void {
  const effort = host.store.state.effortState;
  if (effort && effort.availableEfforts.some((level) => level.id === effortId)) {
    host.store.update({ effortState: { ...effort, currentEffortId: effortId } });
  }
}

/** A slash-transport change finished: the level is current and the sandbox hears of it. */
export function completeSlashEffort(host: ProtocolHost, requestId: string): boolean {
  const { store, port } = host;
  const effortId = store.pendingEfforts.get(requestId);
  if (effortId === undefined) return false;
  store.pendingEfforts.delete(requestId);
  store.effortChanging = store.pendingEfforts.size > 0;
  makeEffortCurrent(host, effortId);
  store.lastEffortId = effortId;
  const sessionId = port.sessionId;
  if (sessionId) port.send({ method: "$/mzx/effort", params: { sessionId, effortId } });
  return true;
}

/** A failed slash-transport change ends its hidden turn without a new level. */
export function failSlashEffort(host: ProtocolHost, requestId: string): void {
  const { store } = host;
  if (!store.pendingEfforts.delete(requestId)) return;
  const wasHidden = store.effortChanging;
  store.effortChanging = store.pendingEfforts.size > 0;
  if (wasHidden) host.callbacks.onTurnEnded?.("end_turn");
}

/**
 * The turn that would complete a pending change is gone (the agent restarted, or the binding
 * moved to another runtime): drop the changes so the agent's later replies show again.
 */
export function abandonSlashEfforts(host: ProtocolHost): void {
  const { store } = host;
  if (store.pendingEfforts.size === 0 && !store.effortChanging) return;
  const wasHidden = store.effortChanging;
  store.pendingEfforts.clear();
  store.effortChanging = false;
  if (wasHidden) host.callbacks.onTurnEnded?.("end_turn");
}
