import { parseAcpFrame, serializeAcpMessage, type AcpFrame, type AcpRpcError, type JsonRpcId } from "./acp-frame.ts";
import { attachParams, bindingFromCredential, bindingIdentity, continuesIdentity, runtimeParams, type AcpBinding } from "./acp-binding.ts";
import { AcpAttachSessionError, attachErrorText, isFatalAttachError, shortAttachErrorText } from "./attach-errors.ts";
import { pageAttachScheduler, TimerSlot } from "./attach-scheduler.ts";
import { ACP_SUBPROTOCOL, type AttachCredential, type AttachSessionApi } from "./attach-session-api.ts";
import { ChatSentences, closeDescription, type AttachPhase, type AttachStatus } from "./attach-status.ts";
import { attachExpiryDelay, checkAttachUrl } from "./attach-url.ts";
import { firstText, isNonNegativeSafeInteger, isObject, isPositiveSafeInteger, type JsonObject } from "./json-values.ts";
import {
  SOCKET_CONNECTING,
  SOCKET_OPEN,
  type AcpClientCallbacks,
  type AcpClientOptions,
  type AttachmentRole,
  type AttachSocket,
  type AttachSocketFactory,
  type PresenceEntry,
  type ResumeCursor,
} from "./acp-client-options.ts";
import { ReplaySequenceTracker } from "./replay-sequence-tracker.ts";
import type { ThreadMode } from "./thread-mode.ts";

/** The handshake's own requests; the connection answers them itself. */
type HandshakeKind = "auth" | "resume" | "initialize" | "session";

/** Requests of the protocol surface, whose answers go to its hooks. */
export type ProtocolRequestKind =
  | "snapshot"
  | "take_control"
  | "release_control"
  | "prompt"
  | "set_mode"
  | "set_plan_mode"
  | "set_config"
  | "set_model"
  | "set_effort"
  | "set_effort_config"
  | "stop_task"
  | "goal";

type RequestKind = HandshakeKind | ProtocolRequestKind;

/** Where the connection hands the protocol surface what it does not handle itself. */
export interface ConnectionHooks {
  onServerRequest(id: JsonRpcId, method: string, params: unknown): void;
  onNotification(method: string, params: unknown, replayed: boolean, seq: number | undefined): void;
  onAnswer(kind: ProtocolRequestKind, id: string, answer: { readonly result?: unknown; readonly error?: AcpRpcError }): void;
  /** The answer to "session/load" or "session/new", before the client becomes ready. */
  onSessionResult(result: unknown): void;
  /** A well-formed snapshot; applying it ends in `becomeReady`. */
  onSnapshot(snapshot: JsonObject): void;
  /** The binding belongs to another runtime session than the one before. */
  onBindingIdentityChange(hadIdentity: boolean): void;
  /** Pending requests were dropped with their socket. */
  onRequestsCleared(): void;
  onSocketOpened(): void;
  onTeardown(): void;
}

export const OPEN_TIMEOUT_MS = 10_000;
export const AUTH_TIMEOUT_MS = 4_500;
export const STABLE_CONNECTION_MS = 5_000;
export const MAX_CREDENTIAL_RENEWALS = 6;
/**
 * The earliest an expiry reconnect may come after ready. Without it a credential that lives a
 * minute or less (or a clock running ahead) reconnects at once after every ready, for ever.
 */
export const EXPIRY_RECONNECT_FLOOR_MS = 30_000;

export const CREDENTIAL_REJECTED = -32001;
const PROVIDER_ERROR_CODES: ReadonlySet<number> = new Set([-32000, -32603]);
const PROVIDER_CREDENTIALS =
  /authentication|credentials?|unauthori[sz]ed|forbidden|bearer token|token (?:is )?(?:invalid|expired)|expired token/i;

// A failed mint or renewal of these kinds means the attach session is gone: open a new one.
const REPLACEABLE_SESSION_CODES: ReadonlySet<string> = new Set(["session_invalid", "not_found", "permission_denied"]);

function clampOptions(options: AcpClientOptions) {
  const base = Math.max(100, options.reconnectBaseMs ?? 750);
  const max = Math.max(base, options.reconnectMaxMs ?? 2_000);
  const attempts = Math.max(1, Math.trunc(options.maxReconnectAttempts ?? 12) || 1);
  return { base, max, attempts };
}

function validCursor(cursor: ResumeCursor | undefined): ResumeCursor | undefined {
  if (!cursor) return undefined;
  const blank = (text: unknown) => typeof text !== "string" || text.trim() === "";
  if (blank(cursor.runtimeId) || blank(cursor.threadId)) return undefined;
  if (!isPositiveSafeInteger(cursor.assignmentGeneration) || !isNonNegativeSafeInteger(cursor.lastSequence)) return undefined;
  return cursor;
}

function defaultSocketFactory(url: string, subprotocol: string): AttachSocket {
  return new WebSocket(url, subprotocol) as unknown as AttachSocket;
}

function defaultOnline(): boolean {
  const navigatorOnline = (globalThis as { navigator?: { onLine?: unknown } }).navigator?.onLine;
  return typeof navigatorOnline === "boolean" ? navigatorOnline : true;
}

function debugEnabled(): boolean {
  return (globalThis as { __MZX_ACP_DEBUG__?: unknown }).__MZX_ACP_DEBUG__ === true;
}

function debugTrace(direction: "send" | "recv", text: string): void {
  if (debugEnabled()) console.debug(`[acp ${direction}]`, text);
}

// The trace of a sent frame never shows the attach token.
function traceSent(message: Record<string, unknown>, text: string): void {
  if (!debugEnabled()) return;
  const params = message.params;
  const redacted = isObject(params) && "jwt" in params ? serializeAcpMessage({ ...message, params: { ...params, jwt: "[redacted]" } }) : text;
  debugTrace("send", redacted ?? "");
}

function presenceOf(value: unknown): PresenceEntry[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const entries: PresenceEntry[] = [];
  for (const item of value) {
    const attachSessionId = firstText(item, "attachSessionId", "attach_session_id");
    if (!attachSessionId || !isObject(item)) continue;
    const attachedAt = firstText(item, "attachedAt", "attached_at");
    entries.push({
      attachSessionId,
      userId: firstText(item, "userId", "user_id") ?? "",
      email: firstText(item, "email") ?? "",
      canDrive: typeof item.canDrive === "boolean" ? item.canDrive : typeof item.can_drive === "boolean" ? item.can_drive : true,
      ...(attachedAt ? { attachedAt } : {}),
    });
  }
  return entries;
}

function roleOf(source: JsonObject): AttachmentRole | undefined {
  const role = source.attachmentRole ?? source.attachment_role;
  return role === "controller" || role === "observer" ? role : undefined;
}

/**
 * The chat channel of one run thread: mints a credential, opens and authenticates the socket,
 * resumes after the last frame it saw or sets up the agent session, and keeps the channel
 * alive with backoff, credential renewal and expiry reconnects. Every asynchronous step
 * checks the generation it started under and does nothing once a newer one exists.
 */
export class AcpConnection {
  readonly #runId: string;
  readonly #api: AttachSessionApi;
  readonly #threadMode: ThreadMode;
  readonly #threadId: string;
  readonly #callbacks: AcpClientCallbacks;
  readonly #hooks: ConnectionHooks;
  readonly #openSocket: AttachSocketFactory;
  readonly #random: () => number;
  readonly #allowInsecureLocalhost: boolean;
  readonly #initialLastSequence: number;
  readonly #cwd: string;
  readonly #backoff: { base: number; max: number; attempts: number };

  readonly #openTimer: TimerSlot;
  readonly #reconnectTimer: TimerSlot;
  readonly #stabilityTimer: TimerSlot;
  readonly #expiryTimer: TimerSlot;

  readonly #tracker = new ReplaySequenceTracker();
  readonly #pending = new Map<string, RequestKind>();

  #generation = 0;
  #requestCounter = 0;
  #attempt = 0;
  #renewals = 0;
  #fatal = false;
  #freshCredential = false;
  #pendingMessage: string | null = null;

  #cachedCredential: AttachCredential | null = null;
  #token: { value: string } | null = null;
  #abort: AbortController | null = null;
  #socket: AttachSocket | null = null;
  #authRequestId: string | null = null;

  #authenticated = false;
  #ready = false;
  #replayHead = 0;
  /**
   * A replayed request was skipped, or an answer went out that a drop may have lost: only a snapshot
   * tells what is still pending, so this holds until one is applied, across reconnects.
   */
  #snapshotOwed = false;
  #restored = false;
  #storedIdentity: string | null = null;
  #binding: AcpBinding | null = null;
  #acpSessionId: string | null = null;
  #loadSessionSupported = false;
  #sessionLoading = false;

  #role: AttachmentRole = "controller";
  #presence: readonly PresenceEntry[] = [];
  #presenceReported = false;

  #started = false;
  #disposed = false;
  #online: boolean;
  #status: AttachStatus = { phase: "idle", attempt: 0, message: ChatSentences.idle };

  constructor(options: AcpClientOptions, hooks: ConnectionHooks) {
    this.#hooks = hooks;
    this.#runId = options.runId;
    this.#api = options.attachSessions;
    this.#threadMode = options.threadMode ?? "existing";
    this.#threadId = options.threadId ?? "";
    this.#callbacks = options.callbacks ?? {};
    this.#openSocket = options.webSocketFactory ?? defaultSocketFactory;
    this.#random = options.random ?? Math.random;
    this.#allowInsecureLocalhost = options.allowInsecureLocalhost === true;
    this.#initialLastSequence = isPositiveSafeInteger(options.initialLastSequence) ? options.initialLastSequence : 0;
    this.#cwd = options.cwd ?? ".";
    this.#online = options.isOnline ?? defaultOnline();
    this.#backoff = clampOptions(options);
    const scheduler = options.scheduler ?? pageAttachScheduler;
    this.#openTimer = new TimerSlot(scheduler);
    this.#reconnectTimer = new TimerSlot(scheduler);
    this.#stabilityTimer = new TimerSlot(scheduler);
    this.#expiryTimer = new TimerSlot(scheduler);

    const cursor = validCursor(options.resumeCursor);
    if (cursor) {
      this.#storedIdentity = bindingIdentity({ runId: this.#runId, ...cursor }).primary;
      this.#tracker.resync(Math.max(cursor.lastSequence, this.#initialLastSequence));
    }
  }

  get status(): AttachStatus {
    return this.#status;
  }
  get binding(): AcpBinding | null {
    return this.#binding;
  }
  get authenticated(): boolean {
    return this.#authenticated;
  }
  get restored(): boolean {
    return this.#restored;
  }
  get sessionLoading(): boolean {
    return this.#sessionLoading;
  }
  /** The agent's session id, once known. */
  get sessionId(): string | null {
    return this.#acpSessionId;
  }
  get lastSequence(): number {
    return this.#tracker.lastSeq;
  }
  get ready(): boolean {
    return this.#ready;
  }
  get attachmentRole(): AttachmentRole {
    return this.#role;
  }
  get presence(): readonly PresenceEntry[] {
    return this.#presence;
  }
  get presenceReported(): boolean {
    return this.#presenceReported;
  }

  start(): void {
    if (this.#started || this.#disposed) return;
    this.#started = true;
    if (!this.#online) this.#setStatus("offline", ChatSentences.offline);
    else void this.#connect();
  }

  reconnectNow(): void {
    if (this.#disposed) return;
    this.#started = true;
    this.#generation += 1;
    this.#attempt = 0;
    this.#renewals = 0;
    this.#fatal = false;
    this.#reconnectTimer.clear();
    this.#teardown();
    if (this.#online) void this.#connect();
    else this.#setStatus("offline", ChatSentences.offline);
  }

  setOnline(online: boolean): void {
    if (this.#disposed || online === this.#online) return;
    this.#online = online;
    if (!online) {
      this.#generation += 1;
      this.#reconnectTimer.clear();
      this.#teardown();
      this.#setStatus("offline", ChatSentences.offline);
      return;
    }
    this.#attempt = 0;
    if (this.#started) void this.#connect();
  }

  dispose(): void {
    if (this.#disposed) return;
    this.#disposed = true;
    this.#generation += 1;
    this.#reconnectTimer.clear();
    this.#teardown();
    this.#cachedCredential = null;
    this.#setStatus("closed", ChatSentences.closed);
  }

  // ---- status and callbacks ----

  #setStatus(phase: AttachPhase, message: string, retryInMs?: number): void {
    this.#status = { phase, attempt: this.#attempt, message, ...(retryInMs !== undefined ? { retryInMs } : {}) };
    this.#callbacks.onStatus?.(this.#status);
  }

  #isCurrent(generation: number): boolean {
    return !this.#disposed && generation === this.#generation;
  }

  setRole(role: AttachmentRole, reason?: string): void {
    const changed = role !== this.#role;
    this.#role = role;
    if (changed || reason !== undefined) {
      this.#callbacks.onControllerChange?.({ role, ...(reason !== undefined ? { reason } : {}), canTakeControl: role === "observer" });
    }
    if (!changed) return;
    if (role === "observer") this.#expiryTimer.clear();
    else if (this.#ready) this.#scheduleExpiry();
  }

  setPresence(value: unknown): void {
    const presence = presenceOf(value);
    if (!presence) return;
    this.#presence = presence;
    this.#presenceReported = true;
    this.#callbacks.onPresenceChange?.(presence);
  }

  #adoptSessionId(sessionId: string | undefined): void {
    if (!sessionId || sessionId === this.#acpSessionId) return;
    this.#acpSessionId = sessionId;
    this.#replaceNativeSessionId(sessionId);
  }

  #replaceNativeSessionId(nativeSessionId: string): void {
    if (!this.#binding || this.#binding.nativeSessionId === nativeSessionId) return;
    this.#binding = { ...this.#binding, nativeSessionId };
    this.#callbacks.onBinding?.(this.#binding);
  }

  // ---- tokens and teardown ----

  #wipeToken(): void {
    if (this.#token) this.#token.value = "";
    this.#token = null;
  }

  #clearPending(): void {
    this.#pending.clear();
    this.#authRequestId = null;
    this.#hooks.onRequestsCleared();
  }

  #detachSocket(reason: string): void {
    const socket = this.#socket;
    this.#socket = null;
    if (!socket) return;
    socket.onopen = socket.onmessage = socket.onerror = null;
    socket.onclose = null;
    if (socket.readyState === SOCKET_CONNECTING || socket.readyState === SOCKET_OPEN) {
      try {
        socket.close(1000, reason);
      } catch {
        // A socket that cannot even close is gone already.
      }
    }
  }

  #teardown(): void {
    this.#abort?.abort();
    this.#abort = null;
    this.#openTimer.clear();
    this.#stabilityTimer.clear();
    this.#expiryTimer.clear();
    this.#wipeToken();
    this.#authenticated = false;
    this.#ready = false;
    this.#clearPending();
    this.#sessionLoading = false;
    this.#hooks.onTeardown();
    this.#detachSocket("client shutdown");
  }

  // ---- connect attempt ----

  async #connect(): Promise<void> {
    if (this.#disposed || !this.#online) return;
    this.#expiryTimer.clear();
    this.#abort?.abort();
    this.#detachSocket("replaced by newer attach");
    this.#openTimer.clear();
    this.#stabilityTimer.clear();
    this.#wipeToken();
    this.#authenticated = false;
    this.#ready = false;
    this.#clearPending();

    const generation = ++this.#generation;
    const abort = new AbortController();
    this.#abort = abort;
    this.#setStatus("requesting", ChatSentences.requesting);

    let credential: AttachCredential;
    try {
      credential = await this.#obtainCredential(abort.signal);
    } catch (error) {
      if (!this.#isCurrent(generation) || abort.signal.aborted) return;
      if (isFatalAttachError(error)) {
        this.#setStatus("error", error.message);
        return;
      }
      this.#scheduleReconnect(error instanceof AcpAttachSessionError ? error.message : ChatSentences.mintFailed);
      return;
    }
    if (!this.#isCurrent(generation)) return;
    this.#abort = null;

    this.#cachedCredential = credential;
    this.#token = { value: credential.jwt };
    const binding = bindingFromCredential(credential);
    if (binding.runId !== this.#runId) {
      this.#dropCredential();
      this.#scheduleReconnect(ChatSentences.bindingRejected);
      return;
    }
    const checked = checkAttachUrl(credential.attachUrl, binding, this.#allowInsecureLocalhost);
    if (!checked.ok) {
      this.#dropCredential();
      this.#scheduleReconnect(ChatSentences.urlRejected);
      return;
    }
    this.#storeBinding(binding);

    this.#setStatus("connecting", ChatSentences.connecting);
    let socket: AttachSocket;
    try {
      socket = this.#openSocket(checked.url, ACP_SUBPROTOCOL);
    } catch {
      this.#wipeToken();
      this.#scheduleReconnect(ChatSentences.openFailed);
      return;
    }
    if (!this.#isCurrent(generation)) {
      this.#wipeToken();
      socket.close(1000, "stale attach");
      return;
    }
    this.#socket = socket;
    socket.binaryType = "arraybuffer";
    this.#authenticated = false;
    this.#ready = false;
    this.#clearPending();
    this.#sessionLoading = false;
    this.#hooks.onSocketOpened();
    const authId = this.#nextRequestId("auth");
    this.#authRequestId = authId;
    this.#openTimer.set(() => {
      if (this.#isCurrent(generation) && this.#socket === socket && socket.readyState !== SOCKET_OPEN) {
        this.protocolFailure(ChatSentences.openTimedOut);
      }
    }, OPEN_TIMEOUT_MS);

    const live = () => this.#isCurrent(generation) && this.#socket === socket;
    socket.onopen = () => {
      if (live()) this.#onOpen(socket, generation, authId);
    };
    socket.onmessage = (event) => {
      if (!live()) return;
      if (typeof event.data !== "string") this.protocolFailure(ChatSentences.binaryFrame);
      else this.#onText(event.data);
    };
    socket.onerror = () => {
      if (live()) this.#closeSocket(4000, "transport error");
    };
    socket.onclose = (event) => this.#onClose(socket, generation, event);
  }

  #dropCredential(): void {
    this.#wipeToken();
    this.#cachedCredential = null;
  }

  async #obtainCredential(signal: AbortSignal): Promise<AttachCredential> {
    if (this.#cachedCredential) return this.#cachedCredential;
    const binding = this.#binding;
    if (this.#freshCredential) {
      const credential = await this.#createForThread(binding, signal);
      this.#freshCredential = false;
      return credential;
    }
    if (!binding) {
      return this.#api.createRunAttachSession({ runId: this.#runId, ...this.#configuredThread(), signal });
    }
    let renewed: AttachCredential;
    try {
      renewed = await this.#api.refreshRunAttachSession({ runId: this.#runId, attachSessionId: binding.attachSessionId, signal });
    } catch (error) {
      if (error instanceof AcpAttachSessionError && REPLACEABLE_SESSION_CODES.has(error.code)) {
        return this.#createForThread(binding, signal);
      }
      throw error;
    }
    const keeps =
      renewed.runId === binding.runId &&
      renewed.attachSessionId === binding.attachSessionId &&
      (binding.runtimeSessionId === "" || renewed.runtimeSessionId === binding.runtimeSessionId) &&
      renewed.runtimeId === binding.runtimeId &&
      renewed.threadId === binding.threadId &&
      renewed.assignmentGeneration === binding.assignmentGeneration;
    if (!keeps) throw new AcpAttachSessionError("binding_mismatch", ChatSentences.refreshedBinding);
    return renewed;
  }

  #configuredThread(): { threadMode: ThreadMode; threadId?: string } {
    return this.#threadId ? { threadMode: this.#threadMode, threadId: this.#threadId } : { threadMode: this.#threadMode };
  }

  async #createForThread(binding: AcpBinding | null, signal: AbortSignal): Promise<AttachCredential> {
    const thread = binding ? { threadMode: "existing" as const, threadId: binding.threadId } : this.#configuredThread();
    const credential = await this.#api.createRunAttachSession({ runId: this.#runId, ...thread, signal });
    if (credential.runId !== this.#runId || (binding && credential.threadId !== binding.threadId)) {
      throw new AcpAttachSessionError("binding_mismatch", ChatSentences.replacementThread);
    }
    return credential;
  }

  #storeBinding(binding: AcpBinding): void {
    this.#binding = binding;
    this.setRole("controller", "new_attachment");
    const identity = bindingIdentity(binding);
    if (!continuesIdentity(identity, this.#storedIdentity)) {
      const hadIdentity = this.#storedIdentity !== null;
      this.#tracker.reset();
      if (!hadIdentity && this.#initialLastSequence > 0) this.#tracker.resync(this.#initialLastSequence);
      this.#acpSessionId = null;
      this.#restored = false;
      this.#hooks.onBindingIdentityChange(hadIdentity);
    }
    this.#storedIdentity = identity.primary;
    if (binding.nativeSessionId && !this.#acpSessionId) this.#acpSessionId = binding.nativeSessionId;
    this.#callbacks.onBinding?.(binding);
  }

  #onOpen(socket: AttachSocket, generation: number, authId: string): void {
    if ("protocol" in socket && socket.protocol !== ACP_SUBPROTOCOL) {
      this.protocolFailure(ChatSentences.subprotocol);
      return;
    }
    this.#setStatus("authenticating", ChatSentences.authenticating);
    this.#openTimer.set(() => {
      if (this.#isCurrent(generation) && !this.#authenticated) this.protocolFailure(ChatSentences.authTimedOut);
    }, AUTH_TIMEOUT_MS);
    const binding = this.#binding;
    const token = this.#token;
    const sent =
      binding !== null &&
      token !== null &&
      this.send({
        id: authId,
        method: "$/mzx/auth",
        params: { ...attachParams(binding), jwt: token.value },
      });
    this.#wipeToken();
    if (!sent) {
      this.protocolFailure(ChatSentences.authNotSent);
      return;
    }
    this.#pending.set(authId, "auth");
    // A sent token is spent: the next attempt needs a new one.
    this.#cachedCredential = null;
  }

  #onClose(socket: AttachSocket, generation: number, event: { readonly code: number; readonly reason: string }): void {
    this.#wipeToken();
    if (!this.#isCurrent(generation) || this.#socket !== socket) return;
    this.#openTimer.clear();
    this.#expiryTimer.clear();
    this.#socket = null;
    this.#authenticated = false;
    this.#ready = false;
    this.#stabilityTimer.clear();
    const description = closeDescription(typeof event.code === "number" ? event.code : 0, String(event.reason ?? ""));
    if (this.#role === "observer" && !this.#presenceReported) {
      this.#setStatus("error", ChatSentences.observerEnded(description));
      return;
    }
    this.#scheduleReconnect(ChatSentences.interrupted(description));
  }

  // ---- sending ----

  #nextRequestId(kind: RequestKind): string {
    this.#requestCounter += 1;
    return `${kind}-${this.#generation}-${this.#requestCounter}`;
  }

  /** Sends one message; true only when it went out on an open socket. */
  send(message: Record<string, unknown>): boolean {
    const socket = this.#socket;
    if (!socket || socket.readyState !== SOCKET_OPEN) return false;
    const text = serializeAcpMessage(message);
    if (text === undefined) return false;
    try {
      traceSent(message, text);
      socket.send(text);
      return true;
    } catch {
      return false;
    }
  }

  #request(kind: RequestKind, method: string, params: unknown): boolean {
    return this.request(kind, method, params) !== undefined;
  }

  /** Sends a request and keeps it pending; its id when it went out. */
  request(kind: RequestKind, method: string, params: unknown): string | undefined {
    const id = this.#nextRequestId(kind);
    if (!this.send({ id, method, params })) return undefined;
    this.#pending.set(id, kind);
    return id;
  }

  /** Answers a server request, with its id exactly as it came. */
  respond(id: JsonRpcId, result: unknown): boolean {
    return this.#answer({ id, result });
  }

  respondError(id: JsonRpcId, code: number, message: string): boolean {
    return this.#answer({ id, error: { code, message } });
  }

  #answer(message: Record<string, unknown>): boolean {
    const sent = this.send(message);
    if (sent) this.#snapshotOwed = true;
    return sent;
  }

  #closeSocket(code: number, reason: string): void {
    try {
      this.#socket?.close(code, reason);
    } catch {
      // Closing a broken socket: its close event still follows.
    }
  }

  // ---- failures and reconnects ----

  /** Ends the connection with a sentence; a fatal one stops automatic retries. */
  protocolFailure(sentence: string, fatal = false): void {
    if (fatal) this.#fatal = true;
    this.#wipeToken();
    if (this.#pendingMessage === null) this.#pendingMessage = sentence;
    this.#setStatus("error", sentence);
    if (this.#socket) this.#closeSocket(4000, "protocol failure");
    else this.#scheduleReconnect(sentence);
  }

  #renewCredential(): void {
    this.#renewals += 1;
    this.#freshCredential = true;
    this.#cachedCredential = null;
    if (this.#renewals >= MAX_CREDENTIAL_RENEWALS) {
      this.#fatal = true;
      this.protocolFailure(ChatSentences.renewalsExhausted);
      return;
    }
    this.#pendingMessage = this.#renewals > 2 ? ChatSentences.renewingAgain : ChatSentences.renewing;
    this.protocolFailure(this.#pendingMessage);
  }

  #scheduleReconnect(message: string): void {
    if (this.#disposed) return;
    this.#wipeToken();
    this.#openTimer.clear();
    this.#ready = false;
    if (this.#fatal) {
      // The fatal sentence is already shown; it must not become the cause of a later attempt.
      this.#pendingMessage = null;
      return;
    }
    if (!this.#online) {
      this.#setStatus("offline", ChatSentences.offline);
      return;
    }
    if (this.#reconnectTimer.active) return;
    if (this.#attempt >= this.#backoff.attempts) {
      this.#pendingMessage = null;
      this.#setStatus("error", ChatSentences.unreachable);
      return;
    }
    const cause = this.#pendingMessage ?? message;
    this.#pendingMessage = null;
    this.#attempt += 1;
    const { base, max } = this.#backoff;
    const delay = Math.min(max, base * 2 ** Math.min(this.#attempt - 1, 8));
    const jittered = delay + Math.floor(delay * 0.2 * this.#random());
    this.#setStatus("reconnecting", cause, jittered);
    this.#reconnectTimer.set(() => {
      if (!this.#disposed) void this.#connect();
    }, jittered);
  }

  becomeReady(sentence: string): void {
    const generation = this.#generation;
    this.#stabilityTimer.set(() => {
      if (this.#isCurrent(generation)) this.#attempt = 0;
    }, STABLE_CONNECTION_MS);
    this.#ready = true;
    if (this.#role === "controller") this.#scheduleExpiry();
    this.#renewals = 0;
    this.#fatal = false;
    this.#setStatus("ready", sentence);
  }

  #scheduleExpiry(): void {
    this.#expiryTimer.clear();
    const delay = attachExpiryDelay(this.#binding?.expiresAt, Date.now());
    if (delay === undefined) return;
    this.#expiryTimer.set(
      () => {
        if (!this.#disposed && this.#started) this.reconnectNow();
      },
      Math.max(delay, EXPIRY_RECONNECT_FLOOR_MS),
    );
  }

  // ---- frames ----

  #onText(text: string): void {
    debugTrace("recv", text);
    const frame = parseAcpFrame(text);
    if (frame.kind === "invalid") return;
    if (!this.#authenticated) {
      this.#onAuthFrame(frame);
      return;
    }
    if (frame.kind === "response") {
      this.#onResponse(frame);
      return;
    }
    if (frame.kind === "notification" && frame.method === "$/mzx/resync") {
      this.#onSnapshot(frame.params, frame.seq);
      return;
    }
    const observed = this.#tracker.observe(frame.seq);
    if (observed.kind === "duplicate") return;
    if (observed.kind === "gap") {
      this.protocolFailure(ChatSentences.gap(observed.lastSeq));
      return;
    }
    if (observed.kind === "next") this.#callbacks.onSequence?.(observed.seq);
    const replayed = frame.seq !== undefined && frame.seq <= this.#replayHead;
    if (frame.kind === "request") {
      // Its pending state comes back with the snapshot the resume then asks for.
      if (replayed) this.#snapshotOwed = true;
      else this.#hooks.onServerRequest(frame.id, frame.method, frame.params);
      return;
    }
    this.#hooks.onNotification(frame.method, frame.params, replayed, frame.seq);
  }

  #onAuthFrame(frame: AcpFrame): void {
    if (frame.kind !== "response" || this.#authRequestId === null || frame.id !== this.#authRequestId) {
      this.protocolFailure(ChatSentences.authRejected);
      return;
    }
    this.#pending.delete(frame.id);
    if (frame.error) {
      if (frame.error.code === CREDENTIAL_REJECTED) this.#renewCredential();
      else this.protocolFailure(ChatSentences.authMalformed);
      return;
    }
    const result = frame.result;
    if (!isObject(result)) {
      this.protocolFailure(ChatSentences.authMalformed);
      return;
    }
    if (result.version !== 1 || !this.#authBindingMatches(result.binding)) {
      this.protocolFailure(ChatSentences.authBinding);
      return;
    }
    const head = result.head_seq;
    if (!isNonNegativeSafeInteger(head)) {
      this.protocolFailure(ChatSentences.authHead);
      return;
    }
    const nativeSessionId = firstText(result.binding, "nativeSessionId", "native_session_id");
    if (nativeSessionId) {
      if (!this.#acpSessionId) this.#acpSessionId = nativeSessionId;
      this.#replaceNativeSessionId(nativeSessionId);
    }

    this.#authenticated = true;
    this.#replayHead = head;
    this.#openTimer.clear();
    if (this.#tracker.lastSeq > head) this.#tracker.reset();

    const supervisorOwned = result.supervisor_owned_lifecycle === true || result.supervisorOwnedLifecycle === true;
    const sessionActive = result.session_active === true || head > 0;
    if (supervisorOwned || (sessionActive && this.#acpSessionId)) {
      if (sessionActive) this.#setStatus("resuming", ChatSentences.resuming(this.#tracker.lastSeq));
      else this.#setStatus("initializing", ChatSentences.preparing);
      this.#request("resume", "$/mzx/resume", { ...attachParams(this.#binding as AcpBinding), last_seq: this.#tracker.lastSeq });
      return;
    }
    this.#setStatus("initializing", ChatSentences.initializing);
    this.#request("initialize", "initialize", {
      protocolVersion: 1,
      clientCapabilities: {
        elicitation: { form: {}, url: {} },
        session: { configOptions: { boolean: {} } },
        _meta: { "subagent-transcript": true },
      },
    });
  }

  #authBindingMatches(value: unknown): boolean {
    const bound = this.#binding;
    if (!bound || !isObject(value)) return false;
    if (value.runId !== bound.runId) return false;
    const route = value.routeKind ?? value.route_kind;
    if (route !== "acp") return false;
    if (value.attachSessionId !== bound.attachSessionId) return false;
    const hasRuntimeSession = "runtimeSessionId" in value || "runtime_session_id" in value;
    if (bound.runtimeSessionId !== "" && hasRuntimeSession) {
      const runtimeSessionId = "runtimeSessionId" in value ? value.runtimeSessionId : value.runtime_session_id;
      if (runtimeSessionId !== bound.runtimeSessionId) return false;
    }
    return value.runtimeId === bound.runtimeId;
  }

  #onResponse(frame: { readonly id: JsonRpcId; readonly result?: unknown; readonly error?: AcpRpcError }): void {
    if (typeof frame.id !== "string") return;
    const kind = this.#pending.get(frame.id);
    if (kind === undefined) return;
    this.#pending.delete(frame.id);
    if (kind !== "auth" && kind !== "resume" && kind !== "initialize" && kind !== "session") {
      this.#hooks.onAnswer(kind, frame.id, frame);
      return;
    }
    if (frame.error) this.#onErrorAnswer(kind, frame.error);
    else this.#onResult(kind, frame.result);
  }

  #onErrorAnswer(kind: HandshakeKind, error: AcpRpcError): void {
    if (error.code === CREDENTIAL_REJECTED) {
      this.#renewCredential();
      return;
    }
    const text = attachErrorText(error);
    if (PROVIDER_ERROR_CODES.has(error.code) && PROVIDER_CREDENTIALS.test(text)) {
      this.#fatal = true;
      this.protocolFailure(ChatSentences.providerCredentials);
      return;
    }
    this.protocolFailure(ChatSentences.requestFailed(kind, shortAttachErrorText(text)));
  }

  #onResult(kind: HandshakeKind, result: unknown): void {
    switch (kind) {
      case "resume":
        this.#onResumed(result);
        return;
      case "initialize":
        this.#onInitialized(result);
        return;
      case "session":
        this.#onSessionOpened(result);
        return;
      default:
        return;
    }
  }

  #onResumed(result: unknown): void {
    if (isObject(result)) {
      this.#adoptSessionId(firstText(result, "nativeSessionId", "native_session_id"));
      const role = roleOf(result);
      if (role) this.setRole(role, "resumed");
      this.setPresence(result.presence);
    }
    if (this.#restored && !this.#snapshotOwed) {
      this.becomeReady(ChatSentences.resumed);
      return;
    }
    if (!this.requestSnapshot()) this.protocolFailure(ChatSentences.snapshotNotRequested);
  }

  requestSnapshot(): boolean {
    const binding = this.#binding;
    if (!binding || !this.#authenticated) return false;
    return this.#request("snapshot", "$/mzx/resync", runtimeParams(binding));
  }

  #onInitialized(result: unknown): void {
    const capabilities = isObject(result) && isObject(result.agentCapabilities) ? result.agentCapabilities : {};
    // Loading a session is an optional capability: an agent without it only creates sessions.
    this.#loadSessionSupported = capabilities.loadSession === true;
    if (this.#acpSessionId && this.#loadSessionSupported) {
      this.#sessionLoading = true;
      this.#request("session", "session/load", { sessionId: this.#acpSessionId, cwd: this.#cwd, mcpServers: [] });
    } else {
      this.#request("session", "session/new", { cwd: this.#cwd, mcpServers: [] });
    }
  }

  #onSessionOpened(result: unknown): void {
    this.#sessionLoading = false;
    if (isObject(result)) this.#adoptSessionId(firstText(result, "sessionId", "session_id"));
    this.#hooks.onSessionResult(result);
    this.#restored = true;
    this.becomeReady(ChatSentences.attached);
  }

  #onSnapshot(params: unknown, seq: number | undefined): void {
    const snapshot = isObject(params) ? params.snapshot : undefined;
    if (!isObject(snapshot)) {
      this.protocolFailure(ChatSentences.snapshotMalformed);
      return;
    }
    if (seq !== undefined) {
      this.#tracker.resync(seq);
      this.#callbacks.onSequence?.(seq);
    }
    this.#snapshotOwed = false;
    this.#hooks.onSnapshot(snapshot);
  }

  /** State now comes from a snapshot. */
  markRestored(): void {
    this.#restored = true;
  }
}
