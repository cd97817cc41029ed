// One open run thread: waits for the run, holds its chat channel, folds the channel's events into
// the transcript, delivers prompts through the control plane and answers the agent.
import { pageTimers, type Timers } from "../../api/transport/timers.ts";
import type { PromptOptions } from "../chat/acp-attach-client.ts";
import { bindingIdentity, type AcpBinding } from "../chat/acp-binding.ts";
import { initialAcpClientState, type AcpClientCallbacks, type AcpClientState, type PresenceEntry } from "../chat/acp-client-options.ts";
import type { AskUserAnswer, DetectedPort, MessageDeltaEvent, PermissionOption, PermissionOutcome } from "../chat/acp-events.ts";
import type { AttachStatus } from "../chat/attach-status.ts";
import { ForegroundConnection } from "../chat/foreground-connection.ts";
import { planModeIdOf, workingModeIdOf } from "../chat/plan-mode.ts";
import { threadModeFor } from "../chat/thread-mode.ts";
import type { StorageArea } from "../projects/browser-store.ts";
import { BatchingQueue } from "./batching-queue.ts";
import { flushAtOnce, pageFlushGate } from "./input-first.ts";
import { messageText, queuedCount, stepPlacement, type ComposerQueue, type QueuedMessage } from "./composer-queue.ts";
import {
  applyServerQueue,
  isWaiting,
  loadOutbox,
  pruneAtTurnEnd,
  pruneUnlisted,
  queueRows,
  saveOutbox,
  type OutboxEntry,
  type OutboxKind,
  type ServerQueuedPrompt,
} from "./outbox.ts";
import { pageSessionStorage, pageWindowEvents, systemClock, type Clock, type PageEventTarget } from "./page-environment.ts";
import { ReconnectWatchdog } from "./reconnect-watchdog.ts";
import { createCursorWriter, readCursor, type CursorWriter } from "./resume-cursor-store.ts";
import { RunReadyPoller, type PolledRunStatus, type RunReadyState } from "./run-ready-poller.ts";
import { allowsInsecureLocalhost, attachClientConnection, type SessionConnection } from "./session-connection.ts";
import { ConnectionErrorTexts, notSentNote, SessionTexts, settingErrorText, type SettingName } from "./session-texts.ts";
import { isStaleBuildError, reloadOnce } from "./stale-build-guard.ts";
import { reduceEvents } from "../transcript/transcript-reducer.ts";
import { INITIAL_SESSION_STATE, type ChatEvent, type SessionState } from "../transcript/session-state.ts";
import { eventText } from "../transcript/system-event-text.ts";
import { noticeTexts } from "../transcript/session-notice-text.ts";
import type { ReconciliationTexts } from "./reconciliation-texts.ts";
import { resolveModeChoice, type ModeResolution } from "../transcript/mode-choices.ts";
import { planReviewOutcome, type PlanReviewDecision } from "../transcript/plan-review-outcome.ts";
import { resolveSlashCommand, type SlashResolution } from "../transcript/slash-command-matcher.ts";
import type { SystemEvent } from "../transcript/transcript-message.ts";
import {
  ControllerTimings,
  type ControllerRole,
  type SessionControllerInputs,
  type SessionEnvironment,
  type SessionSnapshot,
  type SubmitPrompt,
  type TurnDriver,
} from "./session-controller-types.ts";
import { answerAsText, hasRunningToolBlock, permissionDecision, permissionRecordId } from "./attention-rules.ts";
import { fillUsageGaps, hasUsage, readUsage, usageChanged, writeUsage, type UsageFigures } from "./usage-cache.ts";

const REMEMBERED_ACTIONS = 64;
// The server already handed these to the agent, so no queue report will follow for them.
const PAST_QUEUE: ReadonlySet<string> = new Set(["delivered", "completed"]);
const ALIVE_STATUSES: ReadonlySet<string> = new Set(["queued", "provisioning", "running"]);
const FINISHED_STATUSES: ReadonlySet<string> = new Set(["succeeded", "failed", "cancelled"]);
const SENDABLE_STATUSES: ReadonlySet<string> = new Set(["queued", "provisioning", "running"]);
const CALM_PHASES: ReadonlySet<string> = new Set(["ready", "offline", "closed"]);

interface TypingEntry {
  readonly attachSessionId: string;
  readonly userId: string;
  readonly email: string;
  readonly at: number;
}

function randomBase36(random: () => number): string {
  return Math.floor(random() * 2 ** 48).toString(36);
}

/** Marks each flush's start for the benchmarks; only the newest mark is kept. */
export const FLUSH_MARK = "mzx:transcript-flush";

/** The previous list when the next has the same records field by field, so readers see no change. */
function keepEqual<T extends object>(previous: readonly T[] | undefined, next: readonly T[]): readonly T[] {
  if (!previous || previous.length !== next.length) return next;
  const same = next.every((item, index) => {
    const before = previous[index]! as Record<string, unknown>;
    const keys = Object.keys(item);
    return keys.length === Object.keys(before).length && keys.every((key) => (item as Record<string, unknown>)[key] === before[key]);
  });
  return same ? previous : next;
}

function markFlush(): void {
  performance.clearMarks(FLUSH_MARK);
  performance.mark(FLUSH_MARK);
}

export class SessionController {
  readonly #inputs: SessionControllerInputs;
  readonly #env: SessionEnvironment;
  readonly #now: Clock;
  readonly #timers: Timers;
  readonly #storage: StorageArea | null;
  readonly #events: PageEventTarget | null;
  readonly #texts: ReconciliationTexts;
  readonly #listeners = new Set<() => void>();
  readonly #batch: BatchingQueue<ChatEvent>;
  readonly #poller: RunReadyPoller;
  #watchdog: ReconnectWatchdog | null = null;
  #holder: ForegroundConnection<SessionConnection> | null = null;
  #cursor: CursorWriter | null = null;
  #cachedUsage: UsageFigures | undefined;
  #fillingUsage = false;
  #channelGeneration = 0;
  #disposed = false;
  /** The page is going away: the browser aborts its requests, which says nothing of the prompts. */
  #leaving = false;

  #state: SessionState;
  /** The last snapshot built, whose lists the next one keeps when unchanged. */
  #snapshotLists: Pick<SessionSnapshot, "queueRows" | "typists"> | null = null;
  #chatState: AcpClientState = initialAcpClientState;
  #status: AttachStatus;
  #role: ControllerRole = { role: "controller", canTakeControl: false };
  #presence: readonly PresenceEntry[] = [];
  #presenceReported = false;
  #outbox: readonly OutboxEntry[];
  #sentTexts: string[] = [];
  #rememberedActions: string[] = [];
  /** Prompts shown while the channel was down, by action id, with the message id of their copy. */
  readonly #awaitingEcho = new Map<string, string>();
  // Actions the channel reported delivered or withdrawn; that report can overtake the submit's answer.
  #settledActions: string[] = [];
  #pendingAnswers = new Map<string, AskUserAnswer>();
  #channelPrompts = new Map<string, string>();
  #typing: TypingEntry[] = [];
  #driver: TurnDriver | null = null;
  #channelRunStatus: string | null = null;
  #runtimePaused: boolean | null = null;
  #watchdogStatus: string | null = null;
  #watchdogStatusSince: number | null = null;
  #resumeRequestedAt: number | null = null;
  #wakeDetail = "";
  #wakeStatus: string | null = null;
  #wakePolling = false;
  #ports: readonly DetectedPort[] = [];
  #error: string | null = null;
  #stopSentAtSerial: number | null = null;
  #steerCount = 0;
  #binding: AcpBinding | null = null;
  #lastSeq: number | null = null;
  #seqBefore: number | null = null;
  /**
   * While a prompt's turn runs the stored resume point stays before its echo: a page that reloads
   * then replays the whole turn, which its stored thread does not hold until the turn ends.
   */
  #turnCursor: number | null = null;
  #resentOutbox = false;
  /** Entries a previous page left "sending"; this page's own sends are already on their way. */
  readonly #leftSending: ReadonlySet<string>;
  /** The server's prompt queue as last reported, ahead of the batch. */
  #serverQueue: readonly ServerQueuedPrompt[] = [];
  /**
   * Accepted prompts this page has not seen waiting in the server's queue: a repeated submit is
   * answered with its first status, and an earlier page's entry may have been delivered since.
   */
  readonly #unconfirmed = new Set<string>();
  /** A snapshot was asked for to settle them; asked again after the channel comes back. */
  #queueAsked = false;
  /** The next queue report is a snapshot's: the server's whole queue as it stands. */
  #snapshotQueue = false;
  #lastTypingSentAt = Number.NEGATIVE_INFINITY;
  #typingSent = false;
  #planApprovalKey: string | null = null;
  #modeId: string | null | undefined = undefined;
  #modeTimer: unknown;
  #modeTimerSet = false;
  #pausedWhileDown = false;
  #agentTurnTimer: unknown;
  #agentTurnTimerSet = false;
  #snapshot: SessionSnapshot | null = null;
  #queue: ComposerQueue | null = null;
  #queuePausedAtSerial: number | null = null;

  constructor(inputs: SessionControllerInputs, env: SessionEnvironment = {}) {
    this.#inputs = inputs;
    this.#env = env;
    this.#now = inputs.now ?? systemClock;
    this.#timers = env.timers ?? pageTimers;
    this.#storage = env.storage === undefined ? pageSessionStorage() : env.storage;
    this.#events = env.events === undefined ? pageWindowEvents() : env.events;
    this.#texts = inputs.texts ?? noticeTexts();
    this.#state = INITIAL_SESSION_STATE;
    this.#status = { phase: "idle", attempt: 0, message: inputs.readOnly ? SessionTexts.readOnly : SessionTexts.preparing };
    this.#outbox = inputs.readOnly ? [] : loadOutbox(inputs.runId, this.#now(), { threadId: inputs.threadId, storage: this.#storage });
    this.#leftSending = new Set(this.#outbox.filter((entry) => entry.state === "sending").map((entry) => entry.clientActionId));
    for (const entry of this.#outbox) if (entry.state === "accepted") this.#unconfirmed.add(entry.clientActionId);
    this.#batch = new BatchingQueue<ChatEvent>({
      flushMs: ControllerTimings.batchMs,
      scheduler: this.#timers,
      gate: env.flushGate ?? (env.timers ? flushAtOnce : pageFlushGate()),
      onFlush: (events) => this.#reduce(events),
    });
    this.#poller = new RunReadyPoller({
      runId: inputs.runId,
      initialStatus: inputs.initialRunStatus ?? null,
      enabled: !inputs.readOnly,
      fetchStatus: inputs.fetchRunStatus,
      now: this.#now,
      timers: this.#timers,
      onChange: (state) => this.#onPollerChange(state),
    });
    if (this.#poller.state.open) this.#openChannel();
  }

  // ---- the store ----

  subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };

  getSnapshot = (): SessionSnapshot => {
    if (!this.#snapshot) {
      this.#snapshot = this.#buildSnapshot();
      this.#snapshotLists = this.#snapshot;
    }
    return this.#snapshot;
  };

  dispose(): void {
    if (this.#disposed) return;
    this.clearTyping();
    this.#closeChannel();
    this.#poller.dispose();
    this.#clearModeTimer();
    this.#clearAgentTurnTimer();
    this.#batch.dispose();
    this.#disposed = true;
  }

  // ---- effective facts ----

  get #connection(): SessionConnection | null {
    return this.#holder?.connection ?? null;
  }

  get #durable(): boolean {
    return (this.#chatState.midTurnDelivery ?? null) !== null;
  }

  get #turnActive(): boolean {
    return this.#state.turn === "active";
  }

  get #held(): boolean {
    return this.#durable && (this.#turnActive || this.#state.promptQueue.some((p) => p.state === "queued" || p.state === "sending"));
  }

  #effectiveRunStatus(): string | null {
    const polled = this.#poller.state.status;
    let status =
      this.#channelRunStatus ?? this.#wakeStatus ?? (polled && polled !== "unspecified" ? polled : null) ?? this.#inputs.initialRunStatus ?? null;
    if (status === "paused" && this.#runtimePaused === false) status = "running";
    return status;
  }

  connectionErrorText(): string {
    const connection = this.#connection;
    if (!connection) return ConnectionErrorTexts.none;
    if (connection.attachmentRole === "observer" || this.#role.role === "observer") return ConnectionErrorTexts.observer;
    if (connection.ready) return ConnectionErrorTexts.ready;
    return ConnectionErrorTexts.connecting;
  }

  #buildSnapshot(): SessionSnapshot {
    const state = this.#state;
    const status = this.#effectiveRunStatus();
    const readOnly = this.#inputs.readOnly === true;
    const phase = this.#status.phase;
    const now = this.#now();
    const presentSessions = new Set(this.#presence.map((entry) => entry.attachSessionId));
    const typists: TurnDriver[] = [];
    for (const hint of this.#typing) {
      if (now - hint.at >= ControllerTimings.typingLifetimeMs || hint.userId === (this.#inputs.me ?? "")) continue;
      if (!presentSessions.has(hint.attachSessionId) || typists.some((typist) => typist.userId === hint.userId)) continue;
      typists.push({ userId: hint.userId, email: hint.email });
    }
    const observerBlind = this.#role.role === "observer" && !this.#presenceReported;
    const relocating =
      !CALM_PHASES.has(phase) && !observerBlind && this.#watchdogStatus !== null && ALIVE_STATUSES.has(this.#watchdogStatus);
    const pausedWakes = status === "paused" && this.#inputs.wakesOnSend === true;
    const me = this.#inputs.me ?? "";
    return {
      state,
      chatState: this.#chatState,
      midTurnDelivery: this.#chatState.midTurnDelivery ?? null,
      waitingOnYou: state.permissions.length + state.planReviews.length + state.askUsers.length + state.urlElicitations.length > 0,
      // A flush that only adds reply text leaves these lists as they were: keep their objects.
      queueRows: keepEqual(this.#snapshotLists?.queueRows, queueRows(state.promptQueue, this.#outbox, me)),
      status: this.#status,
      controller: this.#role,
      presence: this.#presence,
      presenceReported: this.#presenceReported,
      driver: this.#driver && this.#driver.userId !== me ? this.#driver : null,
      turnDriver: this.#driver,
      typists: keepEqual(this.#snapshotLists?.typists, typists),
      runStatus: status,
      wakesOnSend: this.#inputs.wakesOnSend === true,
      resumePending: this.#resumeRequestedAt !== null && status === "paused",
      relocating,
      relocatingSince: relocating ? this.#watchdogStatusSince : null,
      attachPending: !this.#poller.state.open,
      detectedPorts: this.#ports,
      bootDetail: this.#poller.state.bootDetail,
      wakeDetail: this.#wakeDetail,
      failureReason: this.#poller.state.failureReason || this.#inputs.initialFailureReason || "",
      hasRunningTool: hasRunningToolBlock(state),
      turnActive: this.#turnActive,
      stopPending: this.#stopSentAtSerial !== null && this.#turnActive && this.#stopSentAtSerial === state.turnSerial,
      queuePaused:
        !this.#turnActive &&
        this.#queuePausedAtSerial === state.turnSerial &&
        this.#queue !== null &&
        queuedCount(this.#queue) > 0,
      error: this.#error,
      disabled: readOnly || (status !== null && FINISHED_STATUSES.has(status)),
      sendingDisabled:
        readOnly || this.#role.role !== "controller" || !(status === null || SENDABLE_STATUSES.has(status) || pausedWakes),
    };
  }

  #changed(): void {
    if (this.#disposed) return;
    this.#snapshot = null;
    for (const listener of [...this.#listeners]) listener();
  }

  // ---- batching into the reducer ----

  #push(event: ChatEvent): void {
    this.#batch.push(event);
  }

  #pushNow(...events: ChatEvent[]): void {
    for (const event of events) this.#batch.push(event);
    this.#batch.flush();
  }

  #reduce(events: readonly ChatEvent[]): void {
    markFlush();
    const previous = this.#state;
    const next = reduceEvents(previous, events, new Date(this.#now()).toISOString());
    if (next === previous) return;
    this.#state = next;
    if (previous.turn !== next.turn) this.#followTurnEdge(next);
    this.#watchAgentTurn();
    this.#changed();
  }

  // ---- opening the channel ----

  #onPollerChange(state: RunReadyState): void {
    if (this.#disposed) return;
    if (state.open && !this.#holder) this.#openChannel();
    this.#changed();
  }

  #openChannel(): void {
    const inputs = this.#inputs;
    if (inputs.readOnly || this.#holder) return;
    const generation = ++this.#channelGeneration;
    this.#cursor = createCursorWriter({ runId: inputs.runId, threadId: inputs.threadId, intervalMs: ControllerTimings.cursorMs, timers: this.#timers, storage: this.#storage });
    this.#cachedUsage = readUsage(inputs.runId, inputs.threadId, this.#storage);
    if (this.#cachedUsage && !hasUsage(this.#chatState)) {
      this.#fillingUsage = true;
      this.#chatState = fillUsageGaps(this.#chatState, this.#cachedUsage);
    }
    const thread = threadModeFor(inputs.threadId);
    const resumeCursor = readCursor(inputs.runId, inputs.threadId, this.#storage);
    // The channel goes on from here: the replay follows the stored point, a new session starts at 0.
    this.#lastSeq = resumeCursor?.lastSequence ?? inputs.initialLastSequence ?? 0;
    this.#turnCursor = null;
    const location = this.#env.location ?? (globalThis as { location?: { protocol: string; hostname: string } }).location;
    const callbacks = this.#callbacks(generation);
    const holder = new ForegroundConnection<SessionConnection>(() =>
      (inputs.createConnection ?? attachClientConnection)({
        runId: inputs.runId,
        ...thread,
        attachSessions: inputs.attachSessions,
        ...(resumeCursor ? { resumeCursor } : {}),
        ...(inputs.initialLastSequence !== undefined ? { initialLastSequence: inputs.initialLastSequence } : {}),
        ...(allowsInsecureLocalhost(location) ? { allowInsecureLocalhost: true } : {}),
        callbacks,
      }),
    );
    this.#holder = holder;
    holder.setOnline(this.#env.isOnline ? this.#env.isOnline() : (globalThis as { navigator?: { onLine?: boolean } }).navigator?.onLine !== false);
    holder.setForeground(true);
    const connection = holder.connection;
    if (connection) {
      this.#role = { role: connection.attachmentRole, canTakeControl: false };
      if (connection.presenceReported) {
        this.#presence = connection.presence;
        this.#presenceReported = true;
      }
    }
    this.#events?.addEventListener("online", this.#onOnline);
    this.#events?.addEventListener("offline", this.#onOffline);
    // WebKit cancels a page's requests before "pagehide", so leaving starts at "beforeunload".
    this.#events?.addEventListener("beforeunload", this.#onBeforeUnload);
    this.#events?.addEventListener("pagehide", this.#onPageHide);
    this.#events?.addEventListener("pageshow", this.#onPageShow);
    this.#watchdog = new ReconnectWatchdog({
      runId: inputs.runId,
      phase: this.#status.phase,
      enabled: true,
      reconnect: () => this.reconnect(),
      fetchStatus: inputs.fetchRunStatus,
      onStatus: (status) => this.#onWatchdogStatus(status),
      now: this.#now,
      timers: this.#timers,
      events: this.#events,
      ...(this.#env.isVisible ? { isVisible: this.#env.isVisible } : {}),
    });
  }

  #closeChannel(): void {
    if (!this.#holder) return;
    this.#channelGeneration += 1;
    this.#events?.removeEventListener("online", this.#onOnline);
    this.#events?.removeEventListener("offline", this.#onOffline);
    this.#events?.removeEventListener("beforeunload", this.#onBeforeUnload);
    this.#events?.removeEventListener("pagehide", this.#onPageHide);
    this.#events?.removeEventListener("pageshow", this.#onPageShow);
    this.#batch.flush();
    this.#cursor?.dispose();
    this.#cursor = null;
    this.#watchdog?.dispose();
    this.#watchdog = null;
    const holder = this.#holder;
    this.#holder = null;
    holder.dispose();
  }

  #onOnline = () => this.#holder?.setOnline(true);
  #onOffline = () => this.#holder?.setOnline(false);
  #onPageHide = () => {
    this.#leaving = true;
    this.#cursor?.flush();
  };
  #onBeforeUnload = () => void (this.#leaving = true);
  #onPageShow = () => void (this.#leaving = false);

  #onWatchdogStatus(status: string): void {
    if (this.#watchdogStatus === null || this.#watchdogStatusSince === null) this.#watchdogStatusSince = this.#now();
    this.#watchdogStatus = status;
    this.#changed();
  }

  reconnect(): boolean {
    if (!this.#holder) return false;
    this.#holder.reconnectNow();
    return true;
  }

  // ---- the channel's callbacks ----

  #callbacks(generation: number): AcpClientCallbacks {
    // Every callback reads the controller's latest fields; a torn-down channel is ignored.
    const live = <A extends unknown[]>(handler: (...args: A) => void) => (...args: A) => {
      if (generation === this.#channelGeneration && !this.#disposed) handler(...args);
    };
    return {
      onStatus: live((status) => this.#onStatus(status)),
      onStateChange: live((state) => this.#onStateChange(state)),
      onMessageDelta: live((delta) => this.#onMessageDelta(delta)),
      onPresenceChange: live((presence) => {
        this.#presence = presence;
        this.#presenceReported = true;
        this.#changed();
      }),
      onTypingHint: live((hint) => {
        this.#typing = this.#typing.filter((entry) => entry.attachSessionId !== hint.attachSessionId);
        if (hint.typing) this.#typing.push({ attachSessionId: hint.attachSessionId, userId: hint.userId, email: hint.email, at: this.#now() });
        this.#changed();
        this.#timers.setTimeout(() => this.#changed(), ControllerTimings.typingLifetimeMs);
      }),
      onPromptRejected: live((rejection) => {
        const prompt = this.#channelPrompts.get(rejection.clientMessageId) ?? "";
        this.#channelPrompts.delete(rejection.clientMessageId);
        this.#push({ kind: "prompt_rejected", clientMessageId: rejection.clientMessageId });
        if (rejection.reason === "refused") {
          this.#push({ kind: "system_note", text: this.#texts.refusedPromptNote(prompt, rejection.message), tone: "error" });
        }
        this.#batch.flush();
      }),
      onToolCall: live((call) => this.#push({ kind: "tool_call", call })),
      onToolCallUpdate: live((update) => this.#push({ kind: "tool_call_update", update })),
      onPlan: live((plan) => this.#push({ kind: "plan", plan })),
      onPlanReviewRequest: live((request) => this.#push({ kind: "plan_review_request", request })),
      onPermissionRequest: live((request) => this.#push({ kind: "permission_request", request })),
      onAskUser: live((request) => this.#push({ kind: "ask_user", request })),
      onAskUserResolved: live((resolution) => this.#push({ kind: "ask_user_resolved", resolution })),
      onUrlElicitation: live((request) => this.#push({ kind: "url_elicitation", request })),
      onPendingAttention: live((pending) => this.#push({ kind: "pending_attention", ...pending })),
      onAttentionWithdrawn: live((ids) => this.#push({ kind: "attention_withdrawn", keys: ids.map(String) })),
      onPromptQueue: live((prompts) => {
        for (const prompt of prompts) if (prompt.state === "delivered" || prompt.state === "withdrawn") this.#noteSettled(prompt.actionId);
        this.#serverQueue = prompts;
        this.#push({ kind: "prompt_queue", prompts });
        this.#setOutbox(this.#settleUnconfirmed(applyServerQueue(this.#outbox, prompts), prompts));
      }),
      onPromptCommandFailed: live((failure) => this.#onPromptCommandFailed(failure.actionId, failure.message)),
      onTurnSteered: live(() => {
        if (this.#steerCount === 0) return;
        this.#steerCount -= 1;
        this.#queue?.notifyIdle();
      }),
      onTurnEnded: live((stopReason, detail) => this.#onTurnEnded(stopReason, detail)),
      onResync: live((snapshot) => {
        const runtime = snapshot.runtime as { state?: unknown } | undefined;
        this.#runtimePaused = runtime?.state === "paused" ? true : runtime?.state === "ready" ? false : null;
        this.#snapshotQueue = true;
        this.#queueAsked = false;
        this.#push({ kind: "resync", snapshot });
        this.#changed();
      }),
      onRuntimeRestarted: live((restart) =>
        this.#push({
          kind: "system_note",
          text: restart.reason === "credential_rotation" ? SessionTexts.credentialRestart : SessionTexts.restart,
          tone: "info",
        }),
      ),
      onSessionNotice: live((notice) =>
        this.#push({
          kind: "system_note",
          text: this.#texts.sessionNoticeText(notice),
          tone: notice.level === "error" ? "error" : "warning",
        }),
      ),
      onRunStatus: live((status) => {
        this.#runtimePaused = null;
        this.#channelRunStatus = status;
        this.#noteResume();
        this.#changed();
      }),
      onBinding: live((binding) => {
        // Another runtime or generation numbers its frames anew.
        if (this.#binding && bindingIdentity(this.#binding).primary !== bindingIdentity(binding).primary) {
          this.#turnCursor = null;
          // Its log is not the one that held the waiting prompts' echoes.
          if (this.#awaitingEcho.size > 0) {
            this.#awaitingEcho.clear();
            this.#push({ kind: "prompt_echoed" });
          }
        }
        this.#binding = binding;
      }),
      onSequence: live((seq) => {
        this.#seqBefore = this.#lastSeq;
        this.#lastSeq = seq;
        this.#writeCursor();
      }),
      onControllerChange: live((change) => {
        this.#role = { role: change.role, canTakeControl: change.canTakeControl };
        this.#changed();
      }),
      onPorts: live((record) => {
        this.#ports = record.ports;
        this.#changed();
      }),
    };
  }

  #onStatus(status: AttachStatus): void {
    const wasReady = this.#status.phase === "ready";
    this.#status = status;
    // A snapshot's queue comes before the ready it ends with; a snapshot without one says nothing.
    this.#snapshotQueue = false;
    if (status.phase !== "ready") this.#queueAsked = false;
    if (status.phase === "ready") {
      this.#watchdogStatus = null;
      this.#watchdogStatusSince = null;
    }
    this.#push({ kind: "status", phase: status.phase });
    this.#watchdog?.setPhase(status.phase);
    if (status.phase === "ready" && !wasReady) {
      this.#sendHeldAnswers();
      this.#resendOutbox();
      this.#confirmQueue();
      this.#noteResume();
    }
    if (status.phase !== "ready" && this.#effectiveRunStatus() === "paused") this.#pausedWhileDown = true;
    this.#changed();
  }

  #onStateChange(state: AcpClientState): void {
    const previous = this.#chatState;
    let next = state;
    if (hasUsage(state)) {
      this.#fillingUsage = false;
      if (usageChanged(previous, state)) writeUsage(this.#inputs.runId, this.#inputs.threadId, state, this.#storage);
    } else if (this.#fillingUsage) {
      next = fillUsageGaps(state, this.#cachedUsage);
    }
    const wasDurable = (previous.midTurnDelivery ?? null) !== null;
    this.#chatState = next;
    if (!wasDurable && (next.midTurnDelivery ?? null) !== null) this.#drainQueue();
    this.#followMode(next);
    this.#followCompaction(previous, next);
    this.#continuePlanApproval();
    this.#changed();
  }

  #writeCursor(): void {
    const seq = this.#turnCursor ?? this.#lastSeq;
    if (this.#binding && seq !== null) this.#cursor?.update(this.#binding, seq);
  }

  #onMessageDelta(delta: MessageDeltaEvent): void {
    if (delta.role === "user") {
      if (this.#turnCursor === null && this.#seqBefore !== null) {
        // The frame before this prompt's echo.
        this.#turnCursor = this.#seqBefore;
        this.#writeCursor();
      }
      if (delta.actionId) this.#noteSettled(delta.actionId);
      const waiting = delta.actionId ? this.#awaitingEcho.get(delta.actionId) : undefined;
      if (waiting !== undefined) {
        this.#awaitingEcho.delete(delta.actionId!);
        this.#push({ kind: "prompt_echoed", messageId: waiting });
      }
      if (delta.actionId) this.#setOutbox(this.#outbox.filter((entry) => entry.actionId !== delta.actionId));
      if (!delta.replayed && delta.authorUserId) {
        this.#driver = { userId: delta.authorUserId, email: delta.authorEmail ?? "" };
        this.#changed();
      }
      const byMe = !delta.authorUserId || delta.authorUserId === (this.#inputs.me ?? "");
      const sent = this.#sentTexts.indexOf(delta.text);
      if (!delta.replayed && byMe && sent >= 0) {
        // The optimistic copy is already shown.
        this.#sentTexts.splice(sent, 1);
        return;
      }
      if (delta.actionId && this.#rememberedActions.includes(delta.actionId)) return;
    }
    this.#push({ kind: "message_delta", delta });
  }

  #onPromptCommandFailed(actionId: string, message: string | undefined): void {
    const entry = this.#outbox.find((candidate) => candidate.actionId === actionId);
    if (entry) {
      this.#setOutbox(
        this.#outbox.map((candidate) => (candidate === entry ? { ...candidate, state: "failed", error: message || SessionTexts.notTaken } : candidate)),
      );
    }
    const text = entry?.text ?? this.#state.promptQueue.find((prompt) => prompt.actionId === actionId)?.text ?? "";
    this.#push({ kind: "system_note", text: notSentNote(text, message), tone: "error" });
  }

  #onTurnEnded(stopReason: string, detail: string | undefined): void {
    this.#turnCursor = null;
    this.#writeCursor();
    this.#steerCount = 0;
    this.#sentTexts = [];
    this.#setOutbox(pruneAtTurnEnd(this.#outbox, this.#serverQueue));
    this.#driver = null;
    const planMode = this.#chatState.planMode;
    this.#push({
      kind: "turn_ended",
      stopReason,
      ...(detail ? { stopDetail: detail } : {}),
      planEmulated: planMode?.active === true && planMode.emulated === true,
    });
    this.#changed();
  }

  // ---- the outbox ----

  #setOutbox(entries: readonly OutboxEntry[]): void {
    if (entries === this.#outbox) return;
    this.#outbox = entries;
    if (!this.#inputs.readOnly) {
      saveOutbox(this.#inputs.runId, entries, { threadId: this.#inputs.threadId, storage: this.#storage, now: this.#now() });
    }
    this.#changed();
  }

  #updateEntry(clientActionId: string, change: Partial<OutboxEntry> | null): void {
    const next: OutboxEntry[] = [];
    for (const entry of this.#outbox) {
      if (entry.clientActionId !== clientActionId) next.push(entry);
      else if (change) next.push({ ...entry, ...change });
    }
    this.#setOutbox(next);
  }

  #uuidSource(): (() => string) | null {
    if (this.#env.randomUUID !== undefined) return this.#env.randomUUID;
    const crypto = globalThis.crypto;
    return typeof crypto?.randomUUID === "function" ? () => crypto.randomUUID() : null;
  }

  #fallbackId(): string {
    return `action-${this.#now().toString(36)}-${randomBase36(this.#env.random ?? Math.random)}`;
  }

  #newUuid(): string {
    return this.#uuidSource()?.() ?? this.#fallbackId();
  }

  /** Sends a prompt as a run action; rejects with the sentence to show when it could not be sent. */
  async sendDurable(text: string, interrupt: boolean): Promise<void> {
    if (text.trim() === "") return;
    // Judge the turn by every event that has arrived, not by the last flush.
    this.#batch.flush();
    const kind: OutboxKind = interrupt ? "interrupt" : this.#durable ? "steer" : "prompt";
    const held = kind === "steer" && this.#held;
    const clientActionId = this.#newUuid();
    this.#setOutbox([
      ...this.#outbox,
      { clientActionId, text, kind, state: "sending", held, createdAt: this.#now(), threadId: this.#inputs.threadId },
    ]);
    await this.#submitDurable(text, kind, held, clientActionId);
  }

  async #submitDurable(text: string, kind: OutboxKind, held: boolean, clientActionId: string, resent = false): Promise<void> {
    const inputs = this.#inputs;
    let result: Awaited<ReturnType<SubmitPrompt>>;
    try {
      result = await inputs.submitPrompt({
        runId: inputs.runId,
        ...(inputs.threadId ? { threadId: inputs.threadId } : {}),
        clientActionId,
        prompt: text,
        interruptActiveTurn: kind === "interrupt",
        ...(kind === "prompt" ? {} : { kind }),
      });
    } catch (failure) {
      if (isStaleBuildError(failure)) {
        if (reloadOnce({ storage: this.#storage, release: this.#env.release, path: this.#env.location?.pathname, reload: this.#env.reload })) return;
        result = { status: "error", error: SessionTexts.reloadToSend };
      } else {
        const message = failure instanceof Error && failure.message ? failure.message : SessionTexts.notSent;
        result = { status: "error", error: message };
      }
    }
    // Left "sending", the next page submits it again under the same id.
    if (this.#disposed || this.#leaving) return;
    if (result.status === "error") {
      this.#updateEntry(clientActionId, { state: "failed", error: result.error });
      throw new Error(result.error);
    }
    if (this.#effectiveRunStatus() === "paused" && inputs.wakesOnSend) this.markResuming();
    const action = result.action;
    if (action.status === "failed" || action.status === "cancelled") {
      this.#updateEntry(clientActionId, { state: "failed", error: SessionTexts.rejected, actionId: action.id });
      throw new Error(SessionTexts.rejected);
    }
    this.#setError(action.status === "delivery_unknown" ? SessionTexts.deliveryUnknown : null);
    if (this.#settledActions.includes(action.id) || (held && PAST_QUEUE.has(action.status))) {
      // Delivered already: its echo shows it (here or before a reload), and no queue report will follow.
      this.#updateEntry(clientActionId, null);
      return;
    }
    // A prompt the server left pending waits in its queue, though this page had not seen the turn that
    // holds it: shown now it would stand ahead of that turn's reply, so its echo shows it instead.
    if (held || action.status === "pending") {
      this.#updateEntry(clientActionId, { state: "accepted", held: true, actionId: action.id });
      // A repeat is answered with its first status: whether it still waits, the server's queue says.
      if (resent && !isWaiting(this.#serverQueue, action.id) && this.#outbox.some((entry) => entry.clientActionId === clientActionId)) {
        this.#unconfirmed.add(clientActionId);
        this.#confirmQueue();
      }
      return;
    }
    this.#updateEntry(clientActionId, null);
    // An earlier page may have shown its echo already: the echo, live or stored, is its one copy.
    if (resent) return;
    this.#remember(action.id);
    const delta: MessageDeltaEvent = { role: "user", text, messageId: `client-action:${clientActionId}` };
    if (this.#status.phase === "ready") {
      this.#sentTexts.push(text);
      this.#pushNow({ kind: "prompt_sent" }, { kind: "message_delta", delta });
      return;
    }
    // A channel that is down sends the turn it missed first: that goes in ahead of this copy.
    this.#awaitingEcho.set(action.id, delta.messageId!);
    this.#pushNow({ kind: "prompt_sent" }, { kind: "message_delta", delta, awaitingEcho: true });
  }

  /** Asks for a snapshot, whose queue settles the prompts this page has not seen waiting. */
  #confirmQueue(): void {
    if (this.#unconfirmed.size === 0 || this.#queueAsked || this.#status.phase !== "ready") return;
    this.#queueAsked = this.#connection?.requestSnapshot() ?? false;
  }

  #settleUnconfirmed(entries: readonly OutboxEntry[], prompts: readonly ServerQueuedPrompt[]): readonly OutboxEntry[] {
    const whole = this.#snapshotQueue;
    this.#snapshotQueue = false;
    if (this.#unconfirmed.size === 0) return entries;
    if (whole) {
      const settled = pruneUnlisted(entries, prompts, this.#unconfirmed);
      this.#unconfirmed.clear();
      return settled;
    }
    for (const entry of entries) {
      if (this.#unconfirmed.has(entry.clientActionId) && isWaiting(prompts, entry.actionId)) this.#unconfirmed.delete(entry.clientActionId);
    }
    return entries;
  }

  #remember(actionId: string): void {
    this.#rememberedActions.push(actionId);
    if (this.#rememberedActions.length > REMEMBERED_ACTIONS) this.#rememberedActions.shift();
  }

  #noteSettled(actionId: string): void {
    if (this.#settledActions.includes(actionId)) return;
    this.#settledActions.push(actionId);
    if (this.#settledActions.length > REMEMBERED_ACTIONS) this.#settledActions.shift();
  }

  #resendOutbox(): void {
    if (this.#resentOutbox || this.#inputs.readOnly) return;
    this.#resentOutbox = true;
    for (const entry of this.#outbox) {
      if (entry.state !== "sending" || !this.#leftSending.has(entry.clientActionId)) continue;
      this.#submitDurable(entry.text, entry.kind, entry.held, entry.clientActionId, true).catch((failure: unknown) =>
        this.#setError(failure instanceof Error && failure.message ? failure.message : SessionTexts.resendFailed),
      );
    }
  }

  /** The send of the composer and the thread library: failures become the error line. */
  async send(text: string, interrupt = false): Promise<boolean> {
    try {
      await this.sendDurable(text, interrupt);
      return true;
    } catch {
      this.#setError(SessionTexts.notSentTryAgain);
      return false;
    }
  }

  /** The channel's own prompt path, for messages that carry attachments. */
  sendWithAttachments(text: string, attachments: NonNullable<PromptOptions["attachments"]>): boolean {
    const clientMessageId = `msg_${this.#newUuid()}`;
    const connection = this.#connection;
    if (!connection?.sendPrompt(text, { attachments, clientMessageId })) {
      this.#setError(this.connectionErrorText());
      return false;
    }
    this.#channelPrompts.set(clientMessageId, text);
    return true;
  }

  withdrawQueued(id: string): boolean {
    const row = this.getSnapshot().queueRows.find((candidate) => candidate.id === id);
    if (row?.actionId && row.status !== "failed") {
      if (!this.#connection?.withdrawQueuedPrompt(row.actionId)) {
        this.#setError(this.connectionErrorText());
        return false;
      }
    }
    this.#setOutbox(this.#outbox.filter((entry) => entry.clientActionId !== id && entry.actionId !== id));
    return true;
  }

  async retryQueued(id: string): Promise<boolean> {
    const row = this.getSnapshot().queueRows.find((candidate) => candidate.id === id);
    if (!row || row.status !== "failed") return false;
    this.#setOutbox(this.#outbox.filter((entry) => entry.clientActionId !== id));
    return this.send(row.text, false);
  }

  /** Sends a queued prompt at once, interrupting the turn; a withdraw that could not be sent changes nothing. */
  async sendQueuedNow(id: string): Promise<boolean> {
    const row = this.getSnapshot().queueRows.find((candidate) => candidate.id === id);
    if (!row || !this.withdrawQueued(id)) return false;
    return this.send(row.text, true);
  }

  // ---- errors ----

  #setError(error: string | null): void {
    if (error === this.#error) return;
    this.#error = error;
    this.#changed();
  }

  clearError(): void {
    this.#setError(null);
  }

  // ---- stopping ----

  /** The runtime's cancel: the queue holds what it has until the user resumes it. */
  stopTurn(): boolean {
    this.#queue?.notifyCancelled();
    if (this.#turnActive) this.#queuePausedAtSerial = this.#state.turnSerial;
    const serial = this.#state.turnSerial;
    this.#batch.flush();
    const connection = this.#connection;
    if (!connection?.cancelTurn()) {
      this.#setError(this.connectionErrorText());
      this.#changed();
      return false;
    }
    if (this.#turnActive) this.#stopSentAtSerial = serial;
    this.#changed();
    return true;
  }

  resumeQueue(): void {
    if (this.#turnActive) return;
    this.#queuePausedAtSerial = null;
    this.#queue?.notifyBusy();
    this.#queue?.notifyIdle();
    this.#changed();
  }

  moveQueued(id: string, direction: "earlier" | "later"): void {
    const adapter = this.#queue?.adapter;
    const placement = adapter && stepPlacement(adapter, id, direction);
    if (adapter && placement) adapter.move(id, placement);
  }

  // ---- the composer's queue ----

  /** Binds the library's queue; the controller tells it busy and idle from now on. */
  attachComposerQueue(queue: ComposerQueue | null): void {
    this.#queue = queue;
    if (queue && this.#turnActive) queue.notifyBusy();
    this.#changed();
  }

  /** The queue's driver: a released item goes out as a prompt, a steer item interrupts. */
  readonly queueDriver = {
    run: (message: QueuedMessage, options: { readonly steer: boolean }): void => {
      this.#queue?.notifyBusy();
      if (options.steer) this.#steerCount += 1;
      const text = messageText(message);
      this.sendDurable(text, options.steer).catch(() => {
        this.#setError(SessionTexts.notSentTryAgain);
        // Nothing started: hold the rest until the user resumes the queue.
        if (!this.#turnActive) this.#queuePausedAtSerial = this.#state.turnSerial;
        this.#changed();
      });
    },
    cancel: (): void => {
      this.#batch.flush();
    },
  };

  /** With durable delivery the library's queue is bypassed: a message goes to the control plane at once. */
  get durableDelivery(): boolean {
    return this.#durable;
  }

  #followTurnEdge(next: SessionState): void {
    if (next.turn === "active") {
      this.#queue?.notifyBusy();
      return;
    }
    this.#stopSentAtSerial = null;
    // After a stop the queue itself stays paused on this idle until it is resumed.
    this.#queue?.notifyIdle();
  }

  #drainQueue(): void {
    const queue = this.#queue;
    if (!queue) return;
    const rounds = queuedCount(queue) + 2;
    for (let round = 0; round < rounds && queuedCount(queue) > 0; round += 1) queue.notifyIdle();
    if (this.#turnActive) queue.notifyBusy();
  }

  // ---- answers to the agent ----

  respondPermission(key: string, outcome: PermissionOutcome): boolean {
    const item = this.#state.permissions.find((candidate) => candidate.key === key);
    if (!item) return false;
    if (!this.#connection?.respondPermission(item.requestId, outcome)) {
      this.#pushNow({ kind: "attention_failed", key, error: this.connectionErrorText() });
      return false;
    }
    this.#pushNow({ kind: "attention_answered", key, outcome });
    this.#record(item.requestId, outcome, item.options);
    return true;
  }

  #record(requestId: string | number, outcome: PermissionOutcome, options: readonly PermissionOption[]): void {
    const runId = this.#inputs.runId;
    this.#inputs
      .recordPermissionDecision({
        runId,
        permissionRequestId: permissionRecordId(runId, requestId, this.#binding?.runtimeSessionId || undefined),
        decision: permissionDecision(outcome, options),
        selectedOptionId: outcome.outcome === "selected" ? outcome.optionId : "",
      })
      .catch(() => {
        // The channel answer already went out.
      });
  }

  /** A tool approval from the thread view; throws the sentence to show. */
  approveTool(approval: { readonly approvalId: string; readonly approved: boolean; readonly optionId?: string }): void {
    const item = this.#state.permissions.find((candidate) => candidate.key === approval.approvalId);
    if (!item) throw new Error(SessionTexts.permissionGone);
    const prefix = approval.approved ? "allow" : "reject";
    const optionId = approval.optionId ?? item.options.find((option) => option.kind.startsWith(prefix))?.optionId;
    const outcome: PermissionOutcome = optionId === undefined ? { outcome: "cancelled" } : { outcome: "selected", optionId };
    if (!this.respondPermission(item.key, outcome)) throw new Error(this.connectionErrorText());
  }

  /** A plan review: an emulated one is approved by leaving plan mode and asking for the work. */
  respondPlanReview(key: string, decision: PlanReviewDecision): boolean {
    const item = this.#state.planReviews.find((candidate) => candidate.key === key);
    if (!item) return false;
    if (key.startsWith("emulated-plan:")) {
      if (decision !== "approve") {
        this.#pushNow({ kind: "attention_dismissed", key });
        return true;
      }
      if (!this.#connection?.setEmulatedPlanMode(false)) {
        this.#pushNow({ kind: "attention_failed", key, error: this.connectionErrorText() });
        return false;
      }
      this.#planApprovalKey = key;
      this.#continuePlanApproval();
      return true;
    }
    const outcome = planReviewOutcome(item.request, decision);
    if (!outcome) {
      this.#pushNow({ kind: "attention_failed", key, error: SessionTexts.noOption });
      return false;
    }
    if (!this.#connection?.respondPermission(item.request.requestId, outcome)) {
      this.#pushNow({ kind: "attention_failed", key, error: this.connectionErrorText() });
      return false;
    }
    this.#pushNow({ kind: "attention_answered", key, outcome });
    this.#record(item.request.requestId, outcome, item.request.options);
    return true;
  }

  #continuePlanApproval(): void {
    const key = this.#planApprovalKey;
    if (key === null) return;
    if (this.#chatState.planMode?.active === true) return;
    this.#planApprovalKey = null;
    this.#pushNow({ kind: "attention_answered", key });
    this.sendDurable(SessionTexts.implementPlan, false).catch(() => this.#setError(SessionTexts.approvalNotSent));
  }

  respondAskUser(key: string, answer: AskUserAnswer): boolean {
    const item = this.#state.askUsers.find((candidate) => candidate.key === key);
    if (!item) {
      this.#pendingAnswers.delete(key);
      return false;
    }
    if (this.#role.role === "observer") {
      this.#pushNow({ kind: "attention_failed", key, error: this.connectionErrorText() });
      return false;
    }
    this.#pushNow({ kind: "attention_sending", key, answer });
    const connection = this.#connection;
    if (!connection?.ready) {
      this.#pendingAnswers.set(key, answer);
      return true;
    }
    return this.#deliverAnswer(key, answer);
  }

  #deliverAnswer(key: string, answer: AskUserAnswer): boolean {
    const item = this.#state.askUsers.find((candidate) => candidate.key === key);
    if (!item) return false;
    if (!this.#connection?.respondAskUser(item.request.requestId, answer)) {
      this.#pushNow({ kind: "attention_failed", key, error: this.connectionErrorText() });
      return false;
    }
    const platform = item.request.source === undefined || item.request.source === "mzx";
    if (!platform || !this.#durable) {
      const text = answerAsText(answer);
      this.#push({ kind: "attention_answered", key });
      if (text !== "") {
        this.#push({
          kind: "system_note",
          text: `Asked: ${item.request.question}\nAnswered: ${text}`,
          tone: "info",
          event: { kind: "question_answered", question: item.request.question, outcome: "answered", answer: text },
        });
      }
      this.#batch.flush();
    }
    return true;
  }

  #sendHeldAnswers(): void {
    const held = [...this.#pendingAnswers];
    this.#pendingAnswers.clear();
    for (const [key, answer] of held) this.#deliverAnswer(key, answer);
  }

  respondUrlElicitation(key: string, action: string): boolean {
    const item = this.#state.urlElicitations.find((candidate) => candidate.key === key);
    if (!item) return false;
    if (!this.#connection?.respondUrlElicitation(item.request.requestId, action === "accept")) {
      this.#pushNow({ kind: "attention_failed", key, error: this.connectionErrorText() });
      return false;
    }
    this.#pushNow({ kind: "attention_answered", key });
    return true;
  }

  dismissAttention(key: string): void {
    this.#pushNow({ kind: "attention_dismissed", key });
  }

  // ---- settings ----

  #setting(name: SettingName, send: (connection: SessionConnection) => boolean): boolean {
    const connection = this.#connection;
    if (connection && send(connection)) return true;
    this.#setError(settingErrorText(name, this.connectionErrorText()));
    return false;
  }

  setMode = (modeId: string) => this.#setting("Mode", (c) => c.setMode(modeId));
  setModel = (modelId: string) => this.#setting("Model", (c) => c.setModel(modelId));
  setEffort = (effortId: string) => this.#setting("Effort", (c) => c.setEffort(effortId));
  setConfigOption = (id: string, value: string) => this.#setting("Setting", (c) => c.setConfigOption(id, value));
  setEmulatedPlanMode = (active: boolean) => this.#setting("Plan mode", (c) => c.setEmulatedPlanMode(active));

  /** Plan mode through the harness's own plan mode when it has one, else the emulated one. */
  setPlanMode(active: boolean): boolean {
    const modes = this.#chatState.modeState;
    const planModeId = planModeIdOf(modes);
    if (planModeId === "") return this.#setting("Plan mode", (c) => c.setEmulatedPlanMode(active));
    const target = active ? planModeId : workingModeIdOf(modes);
    return this.#setting("Plan mode", (c) => target !== "" && c.setMode(target));
  }

  /** A pick in the mode selector; plan mode is the console's own entry. */
  selectMode(modeId: string): boolean {
    return this.#carryOut(resolveModeChoice(this.#chatState, modeId));
  }

  /** A sent "/word" that is a local action; false when it is a plain prompt, to be sent as text. */
  runSlashCommand(text: string): boolean {
    return this.#carryOut(resolveSlashCommand(this.#chatState, text));
  }

  #carryOut(choice: ModeResolution | SlashResolution): boolean {
    switch (choice.kind) {
      case "plan":
        return this.setPlanMode(choice.active);
      case "mode":
        return this.setMode(choice.modeId);
      case "leave_plan_then_mode":
        return this.setPlanMode(false) && this.setMode(choice.modeId);
      case "config":
        return this.setConfigOption(choice.configId, choice.value);
      case "prompt":
        return false;
    }
  }

  applyLaunchEffort(effortId: string): void {
    const connection = this.#connection;
    if (connection?.ready && this.#role.role === "controller") connection.setEffort(effortId);
  }

  takeControl = () => this.#connection?.takeControl() ?? false;
  stopBackgroundTask = (id: string) => this.#connection?.stopBackgroundTask(id) ?? false;
  clearGoal = () => this.#connection?.clearGoal() ?? false;
  requestSnapshot = () => this.#connection?.requestSnapshot() ?? false;

  // ---- typing ----

  notifyTyping(): void {
    const now = this.#now();
    if (now - this.#lastTypingSentAt < ControllerTimings.typingSpacingMs) return;
    if (this.#connection?.sendTyping(true)) {
      this.#lastTypingSentAt = now;
      this.#typingSent = true;
    }
  }

  clearTyping(): void {
    if (!this.#typingSent) return;
    this.#typingSent = false;
    this.#lastTypingSentAt = Number.NEGATIVE_INFINITY;
    this.#connection?.sendTyping(false);
  }

  // ---- wake and resume ----

  markResuming(): void {
    this.#resumeRequestedAt = this.#now();
    const at = this.#resumeRequestedAt;
    if (this.#inputs.wakesOnSend) void this.#pollWake(at);
    this.#timers.setTimeout(() => {
      if (this.#resumeRequestedAt === at) {
        this.#resumeRequestedAt = null;
        this.#changed();
      }
    }, ControllerTimings.resumeNoteMs);
    this.#changed();
  }

  // While a paused run is being woken its boot progress is shown; one request at a time.
  async #pollWake(at: number): Promise<void> {
    if (this.#wakePolling) return;
    this.#wakePolling = true;
    try {
      while (!this.#disposed && this.#resumeRequestedAt === at && this.#effectiveRunStatus() === "paused") {
        let answer: PolledRunStatus | null | undefined;
        try {
          answer = await this.#inputs.fetchRunStatus(this.#inputs.runId);
        } catch {
          answer = undefined;
        }
        if (this.#disposed) return;
        if (answer) {
          this.#wakeStatus = answer.status;
          this.#wakeDetail = answer.bootDetail ?? "";
          this.#noteResume();
          this.#changed();
        }
        await new Promise<void>((resolve) => this.#timers.setTimeout(resolve, ControllerTimings.wakePollMs));
      }
    } finally {
      this.#wakePolling = false;
    }
  }

  #noteResume(): void {
    const status = this.#effectiveRunStatus();
    if (status !== "paused" && this.#resumeRequestedAt !== null) this.#resumeRequestedAt = null;
    if (status === "paused" && this.#status.phase !== "ready") this.#pausedWhileDown = true;
    if (this.#pausedWhileDown && status === "running" && this.#status.phase === "ready") {
      this.#pausedWhileDown = false;
      this.#note({ kind: "session_resumed" });
    }
  }

  // ---- notes on mode and compaction ----

  #note(event: SystemEvent): void {
    this.#push({ kind: "system_note", text: eventText(event), tone: "info", event });
  }

  #followMode(state: AcpClientState): void {
    const modeId = state.modeState?.currentModeId || null;
    if (this.#modeId === undefined) {
      if (modeId !== null) this.#modeId = modeId;
      return;
    }
    if (modeId === null) return;
    this.#clearModeTimer();
    if (modeId === this.#modeId) return;
    this.#modeTimerSet = true;
    this.#modeTimer = this.#timers.setTimeout(() => {
      this.#modeTimerSet = false;
      const modes = this.#chatState.modeState;
      if (modes?.currentModeId !== modeId) return;
      this.#modeId = modeId;
      const name = modes.availableModes.find((mode) => mode.id === modeId)?.name;
      this.#note({ kind: "mode_changed", modeId, ...(name ? { modeName: name } : {}) });
      this.#batch.flush();
    }, ControllerTimings.modeSettleMs);
  }

  #clearModeTimer(): void {
    if (!this.#modeTimerSet) return;
    this.#timers.clearTimeout(this.#modeTimer);
    this.#modeTimerSet = false;
  }

  #followCompaction(previous: AcpClientState, next: AcpClientState): void {
    if (this.#inputs.agentHarness !== "kiro") return;
    const before = previous.compaction;
    const after = next.compaction;
    if (!after || after === before) return;
    if (after.state === "completed" && before?.state !== "completed") {
      this.#note({ kind: "compacted" });
    } else if (after.reason === "not_started" && before?.reason !== "not_started") {
      this.#note({ kind: "compaction_failed" });
    }
  }

  // ---- a turn the agent started on its own ----

  #watchAgentTurn(): void {
    this.#clearAgentTurnTimer();
    const state = this.#state;
    if (state.turn !== "active" || state.turnOrigin !== "agent" || hasRunningToolBlock(state)) return;
    this.#agentTurnTimerSet = true;
    this.#agentTurnTimer = this.#timers.setTimeout(() => {
      this.#agentTurnTimerSet = false;
      if (this.#state !== state) return;
      this.#pushNow({ kind: "turn_ended", stopReason: "end_turn", planEmulated: false });
    }, ControllerTimings.agentTurnIdleMs);
  }

  #clearAgentTurnTimer(): void {
    if (!this.#agentTurnTimerSet) return;
    this.#timers.clearTimeout(this.#agentTurnTimer);
    this.#agentTurnTimerSet = false;
  }
}

export { answerAsText, ControllerTimings, hasRunningToolBlock, permissionDecision, permissionRecordId };
export type { ControllerRole, SessionControllerInputs, SessionEnvironment, SessionSnapshot, SubmitPrompt, TurnDriver };
