// The chat attach client: the connection (acp-connection.ts) composed with the protocol surface
// (operations, answers, attention requests, updates, notifications, snapshots).
import type { AcpBinding } from "./acp-binding.ts";
import type { AcpClientOptions } from "./acp-client-options.ts";
import { AcpConnection, type ConnectionHooks } from "./acp-connection.ts";
import type { AskUserAnswer, AttachmentRole, PermissionOutcome, PresenceEntry } from "./acp-events.ts";
import type { JsonRpcId } from "./acp-frame.ts";
import * as operations from "./acp-operations.ts";
import { handleAnswer } from "./acp-answers.ts";
import type { AcpClientState } from "./acp-state.ts";
import { handleServerRequest, respondAskUser, respondPermission, respondUrlElicitation } from "./attention-dispatch.ts";
import type { AttachStatus } from "./attach-status.ts";
import { deployedChatProtocolConfig } from "./chat-deployment.ts";
import { abandonSlashEfforts } from "./effort-changes.ts";
import { handleNotification } from "./notification-dispatch.ts";
import { ProtocolStore, type ProtocolHost } from "./protocol-host.ts";
import { commandsChangeOf, planModeChangeOf, sessionConfigurationChange } from "./session-config.ts";
import { applySnapshot } from "./snapshots.ts";

export { EXPIRY_RECONNECT_FLOOR_MS } from "./acp-connection.ts";
export { initialAcpClientState } from "./acp-client-options.ts";
export type {
  AcpClientCallbacks,
  AcpClientOptions,
  AcpClientState,
  AttachmentRole,
  AttachSocket,
  AttachSocketFactory,
  ControllerChange,
  PresenceEntry,
  ResumeCursor,
} from "./acp-client-options.ts";
export type { PromptOptions } from "./acp-operations.ts";

function randomId(): string {
  const crypto = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
  if (typeof crypto?.randomUUID === "function") return crypto.randomUUID();
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

/** The chat channel of one run thread, with every operation the console drives over it. */
export class AcpAttachClient {
  readonly #connection: AcpConnection;
  readonly #host: ProtocolHost;

  constructor(options: AcpClientOptions) {
    const callbacks = options.callbacks ?? {};
    const store = new ProtocolStore((state) => callbacks.onStateChange?.(state));
    const hooks: ConnectionHooks = {
      onServerRequest: (id, method, params) => handleServerRequest(this.#host, id, method, params),
      onNotification: (method, params, replayed, seq) => handleNotification(this.#host, method, params, replayed, seq),
      onAnswer: (kind, id, answer) => handleAnswer(this.#host, kind, id, answer),
      onSessionResult: (result) => {
        store.update({
          ...sessionConfigurationChange(result, store.state),
          ...planModeChangeOf(result),
        });
        store.update(commandsChangeOf(result, store.state, store.lastEffortId));
      },
      onSnapshot: (snapshot) => applySnapshot(this.#host, snapshot),
      onBindingIdentityChange: (hadIdentity) => {
        store.forgetRecords();
        abandonSlashEfforts(this.#host);
        if (hadIdentity && store.state.usage !== null) store.update({ usage: null });
      },
      onRequestsCleared: () => store.clearRequests(),
      onSocketOpened: () => {
        // A change still pending from the last socket completes on this one: keep its reply hidden.
        if (store.pendingEfforts.size > 0) store.effortChanging = true;
      },
      onTeardown: () => store.clearAll(),
    };
    this.#connection = new AcpConnection(options, hooks);
    this.#host = {
      store,
      port: this.#connection,
      callbacks,
      config: options.protocolConfig ?? deployedChatProtocolConfig,
      now: options.now ?? (() => new Date()),
      randomId: options.randomId ?? randomId,
    };
  }

  get status(): AttachStatus {
    return this.#connection.status;
  }
  get binding(): AcpBinding | null {
    return this.#connection.binding;
  }
  get state(): AcpClientState {
    return this.#host.store.state;
  }
  get lastSequence(): number {
    return this.#connection.lastSequence;
  }
  get ready(): boolean {
    return this.#connection.ready;
  }
  get attachmentRole(): AttachmentRole {
    return this.#connection.attachmentRole;
  }
  get presence(): readonly PresenceEntry[] {
    return this.#connection.presence;
  }
  get presenceReported(): boolean {
    return this.#connection.presenceReported;
  }

  start(): void {
    this.#connection.start();
  }
  reconnectNow(): void {
    this.#connection.reconnectNow();
  }
  setOnline(online: boolean): void {
    this.#connection.setOnline(online);
  }
  dispose(): void {
    this.#connection.dispose();
  }

  sendPrompt(text: string, options?: operations.PromptOptions): boolean {
    return operations.sendPrompt(this.#host, text, options);
  }
  setMode(modeId: string): boolean {
    return operations.setMode(this.#host, modeId);
  }
  setEmulatedPlanMode(active: boolean): boolean {
    return operations.setEmulatedPlanMode(this.#host, active);
  }
  setConfigOption(configId: string, value: string): boolean {
    return operations.setConfigOption(this.#host, configId, value);
  }
  setModel(modelId: string): boolean {
    return operations.setModel(this.#host, modelId);
  }
  setEffort(effortId: string): boolean {
    return operations.setEffort(this.#host, effortId);
  }
  cancelTurn(): boolean {
    return operations.cancelTurn(this.#host);
  }
  stopBackgroundTask(taskId: string): boolean {
    return operations.stopBackgroundTask(this.#host, taskId);
  }
  setGoal(objective: string): boolean {
    return operations.setGoal(this.#host, objective);
  }
  clearGoal(): boolean {
    return operations.clearGoal(this.#host);
  }
  respondPermission(requestId: JsonRpcId, outcome: PermissionOutcome): boolean {
    return respondPermission(this.#host, requestId, outcome);
  }
  respondAskUser(requestId: JsonRpcId, answer: AskUserAnswer): boolean {
    return respondAskUser(this.#host, requestId, answer);
  }
  respondUrlElicitation(requestId: JsonRpcId, accepted: boolean): boolean {
    return respondUrlElicitation(this.#host, requestId, accepted);
  }
  withdrawQueuedPrompt(actionId: string): boolean {
    return operations.withdrawQueuedPrompt(this.#host, actionId);
  }
  sendTyping(typing: boolean): boolean {
    return operations.sendTyping(this.#host, typing);
  }
  takeControl(): boolean {
    return operations.takeControl(this.#host);
  }
  releaseControl(): boolean {
    return operations.releaseControl(this.#host);
  }
  requestSnapshot(): boolean {
    return this.#connection.requestSnapshot();
  }
}
