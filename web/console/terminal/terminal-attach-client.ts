import { EXPIRY_RECONNECT_FLOOR_MS } from "../chat/acp-attach-client.ts";
import { SOCKET_CONNECTING, SOCKET_OPEN, type AttachSocket, type AttachSocketFactory } from "../chat/acp-client-options.ts";
import { pageAttachScheduler, TimerSlot, type AttachScheduler } from "../chat/attach-scheduler.ts";
import { attachExpiryDelay, checkAttachUrl } from "../chat/attach-url.ts";
import { isObject, type JsonObject } from "../chat/json-values.ts";
import { ReplaySequenceTracker } from "../chat/replay-sequence-tracker.ts";
import { AttachSessionError, type AttachSessionErrorCode } from "./attach-session-error.ts";
import {
  MINT_FAILED,
  TERMINAL_SUBPROTOCOL,
  type TerminalAttachCredential,
  type TerminalAttachSessionApi,
} from "./terminal-attach-session-api.ts";
import {
  clientFrames,
  normaliseSize,
  parseTerminalFrame,
  shellNumber,
  TERMINAL_ROUTE_KIND,
  terminalIdFor,
  type ServerFrame,
  type TerminalSize,
  type TerminalWireBinding,
} from "./terminal-frame.ts";
import { TerminalInputQueue } from "./terminal-input-queue.ts";
import { TerminalSentences as S, type TerminalAttachStatus, type TerminalPhase } from "./terminal-status.ts";

export const TERMINAL_OPEN_TIMEOUT_MS = 10_000;
export const TERMINAL_AUTH_TIMEOUT_MS = 4_500;

export interface TerminalBinding extends TerminalWireBinding {
  readonly expiresAt?: string;
}

export interface TerminalClientCallbacks {
  onStatus?(status: TerminalAttachStatus): void;
  onBinding?(binding: TerminalBinding): void;
  onSequence?(seq: number): void;
  onResync?(snapshot: JsonObject): void;
  onData?(bytes: Uint8Array): void;
}

export interface TerminalClientOptions {
  readonly runId: string;
  readonly attachSessions: TerminalAttachSessionApi;
  readonly callbacks?: TerminalClientCallbacks;
  readonly webSocketFactory?: AttachSocketFactory;
  readonly scheduler?: AttachScheduler;
  readonly reconnectBaseMs?: number;
  readonly reconnectMaxMs?: number;
  readonly maxReconnectAttempts?: number;
  readonly shell?: number;
  readonly random?: () => number;
  /** Only for a page itself served over plain http from a loopback host. */
  readonly allowInsecureLocalhost?: boolean;
  readonly initialSize?: TerminalSize;
  readonly isOnline?: boolean;
  /** The clock of expiry delays; tests pass their fake one. */
  readonly now?: () => number;
}

export interface TerminalDebugSnapshot {
  readonly runId: string;
  readonly binding: TerminalBinding | null;
  readonly status: TerminalAttachStatus;
  readonly lastSequence: number;
  readonly size: TerminalSize;
}

interface Failure {
  readonly terminal: boolean;
  readonly message: string;
  readonly code?: AttachSessionErrorCode;
}

const identityOf = (binding: TerminalWireBinding) =>
  [binding.runId, binding.attachSessionId, binding.runtimeId, String(binding.assignmentGeneration)].join("\u0000");

function sameBinding(a: TerminalWireBinding, b: TerminalWireBinding | null): boolean {
  return b !== null && a.routeKind === b.routeKind && identityOf(a) === identityOf(b);
}

const wireOf = ({ runId, routeKind, attachSessionId, runtimeId, assignmentGeneration }: TerminalBinding): TerminalWireBinding => ({
  runId,
  routeKind,
  attachSessionId,
  runtimeId,
  assignmentGeneration,
});

function defaultOnline(): boolean {
  const online = (globalThis as { navigator?: { onLine?: unknown } }).navigator?.onLine;
  return typeof online === "boolean" ? online : true;
}

const defaultSocketFactory: AttachSocketFactory = (url, subprotocol) => new WebSocket(url, subprotocol) as unknown as AttachSocket;

function isLive(socket: AttachSocket | null): socket is AttachSocket {
  return socket !== null && (socket.readyState === SOCKET_CONNECTING || socket.readyState === SOCKET_OPEN);
}

/**
 * One shell in a run's sandbox: mints a credential for the human-terminal route, opens and
 * authenticates the socket, resumes after the last frame or opens the terminal, and carries
 * input and output. Every asynchronous step checks the generation it started under.
 */
export class TerminalAttachClient {
  readonly #runId: string;
  readonly #api: TerminalAttachSessionApi;
  readonly #callbacks: TerminalClientCallbacks;
  readonly #openSocket: AttachSocketFactory;
  readonly #random: () => number;
  readonly #now: () => number;
  readonly #allowInsecureLocalhost: boolean;
  readonly #shell: number;
  readonly #backoff: { base: number; max: number; attempts: number };

  readonly #socketTimer: TimerSlot;
  readonly #reconnectTimer: TimerSlot;
  readonly #expiryTimer: TimerSlot;
  readonly #tracker = new ReplaySequenceTracker();
  readonly #queue = new TerminalInputQueue();

  #generation = 0;
  #attempt = 0;
  #started = false;
  #disposed = false;
  #online: boolean;
  #status: TerminalAttachStatus = { phase: "idle", attempt: 0, message: S.idle };
  #size: TerminalSize;

  #binding: TerminalBinding | null = null;
  #identity: string | null = null;
  #abort: AbortController | null = null;
  #wipe: (() => void) | null = null;
  #socket: AttachSocket | null = null;
  #authenticated = false;
  #open = false;
  #pendingResume: string | null = null;
  #lastFailure: Failure | null = null;

  constructor(options: TerminalClientOptions) {
    this.#runId = options.runId;
    this.#api = options.attachSessions;
    this.#callbacks = options.callbacks ?? {};
    this.#openSocket = options.webSocketFactory ?? defaultSocketFactory;
    this.#random = options.random ?? Math.random;
    this.#now = options.now ?? Date.now;
    this.#allowInsecureLocalhost = options.allowInsecureLocalhost === true;
    this.#shell = shellNumber(options.shell ?? 1);
    this.#online = options.isOnline ?? defaultOnline();
    this.#size = normaliseSize(options.initialSize?.cols ?? 100, options.initialSize?.rows ?? 30);
    const base = Math.max(100, options.reconnectBaseMs ?? 750);
    const max = Math.max(base, options.reconnectMaxMs ?? 15_000);
    const attempts = Math.max(1, Math.trunc(options.maxReconnectAttempts ?? 6) || 1);
    this.#backoff = { base, max, attempts };
    const scheduler = options.scheduler ?? pageAttachScheduler;
    this.#socketTimer = new TimerSlot(scheduler);
    this.#reconnectTimer = new TimerSlot(scheduler);
    this.#expiryTimer = new TimerSlot(scheduler);
  }

  get status(): TerminalAttachStatus {
    return this.#status;
  }
  get lastSequence(): number {
    return this.#tracker.lastSeq;
  }
  get binding(): TerminalBinding | null {
    return this.#binding;
  }

  debugSnapshot(): TerminalDebugSnapshot {
    const snapshot = { runId: this.#runId, binding: this.#binding, status: this.#status, lastSequence: this.lastSequence, size: this.#size };
    return { ...snapshot, toJSON: () => snapshot } as TerminalDebugSnapshot;
  }

  // ---- operations ----

  start(): void {
    if (this.#started || this.#disposed) return;
    this.#started = true;
    if (!this.#online) this.#setStatus("offline", S.offline);
    else this.#connect();
  }

  reconnectNow(): void {
    if (this.#disposed) return;
    this.#started = true;
    this.#generation += 1;
    this.#attempt = 0;
    this.#reconnectTimer.clear();
    this.#teardown(false);
    if (!this.#online) this.#setStatus("offline", S.offline);
    else this.#connect();
  }

  setOnline(online: boolean): void {
    if (this.#disposed || online === this.#online) return;
    this.#online = online;
    if (!online) {
      this.#generation += 1;
      this.#reconnectTimer.clear();
      this.#teardown(false);
      this.#setStatus("offline", S.offline);
      return;
    }
    this.#attempt = 0;
    if (this.#started) this.#connect();
  }

  sendInput(text: string): boolean {
    if (text === "") return false;
    if (this.#open && this.#authenticated && this.#socket?.readyState === SOCKET_OPEN && this.#terminalId) {
      if (this.#send(clientFrames.data(this.#terminalId, text))) return true;
    }
    this.#queue.append(text);
    return true;
  }

  resize(cols: number, rows: number): void {
    const size = normaliseSize(cols, rows);
    if (size.cols === this.#size.cols && size.rows === this.#size.rows) return;
    this.#size = size;
    if (this.#open && this.#socket?.readyState === SOCKET_OPEN && this.#terminalId) {
      this.#send(clientFrames.resize(this.#terminalId, size));
    }
  }

  dispose(): void {
    if (this.#disposed) return;
    this.#generation += 1;
    this.#reconnectTimer.clear();
    this.#teardown(true);
    this.#disposed = true;
    this.#queue.clear();
    this.#setStatus("closed", S.closed);
  }

  // ---- connecting ----

  get #terminalId(): string | null {
    return this.#binding ? terminalIdFor(this.#binding.runtimeId, this.#shell) : null;
  }

  #isCurrent(generation: number): boolean {
    return !this.#disposed && generation === this.#generation;
  }

  #setStatus(phase: TerminalPhase, message: string, extra: { retryInMs?: number; code?: AttachSessionErrorCode } = {}): void {
    this.#status = { phase, attempt: this.#attempt, message, ...extra };
    this.#callbacks.onStatus?.(this.#status);
  }

  #connect(): void {
    if (this.#disposed || !this.#online) return;
    this.#teardown(false);
    this.#lastFailure = null;
    this.#generation += 1;
    const generation = this.#generation;
    this.#setStatus("requesting", S.requesting);
    const abort = new AbortController();
    this.#abort = abort;
    this.#credential(abort.signal).then(
      (credential) => this.#onCredential(generation, credential),
      (error: unknown) => {
        if (!this.#isCurrent(generation) || abort.signal.aborted) return;
        if (error instanceof AttachSessionError && !error.retried) this.#stop(error.message, error.code);
        else this.#scheduleReconnect(error instanceof AttachSessionError ? error.message : MINT_FAILED);
      },
    );
  }

  async #credential(signal: AbortSignal): Promise<TerminalAttachCredential> {
    const binding = this.#binding;
    if (!binding) return this.#api.createRunAttachSession({ runId: this.#runId, signal });
    try {
      return await this.#api.refreshRunAttachSession({ runId: this.#runId, attachSessionId: binding.attachSessionId, signal });
    } catch (error) {
      if (!(error instanceof AttachSessionError) || error.code !== "session_invalid" || signal.aborted) throw error;
      // The attach session is gone: start over with a new one and its own sequence.
      this.#binding = null;
      this.#identity = null;
      this.#tracker.reset();
      return this.#api.createRunAttachSession({ runId: this.#runId, signal });
    }
  }

  #onCredential(generation: number, credential: TerminalAttachCredential): void {
    if (!this.#isCurrent(generation)) return;
    const token = { jwt: credential.jwt };
    this.#wipe = () => {
      token.jwt = "";
    };
    const binding: TerminalBinding = {
      runId: credential.runId,
      routeKind: TERMINAL_ROUTE_KIND,
      attachSessionId: credential.attachSessionId,
      runtimeId: credential.runtimeId,
      assignmentGeneration: credential.assignmentGeneration,
      ...(credential.expiresAt ? { expiresAt: credential.expiresAt } : {}),
    };
    if (binding.runId !== this.#runId) return this.#stop(S.bindingRejected, "binding_mismatch");
    if (this.#binding && identityOf(this.#binding) !== identityOf(binding)) return this.#stop(S.bindingChanged, "binding_mismatch");
    const url = checkAttachUrl(credential.attachUrl, binding, this.#allowInsecureLocalhost);
    if (!url.ok) return this.#stop(S.urlRejected, "protocol_error");

    this.#binding = binding;
    const identity = identityOf(binding);
    if (identity !== this.#identity) {
      this.#tracker.reset();
      this.#identity = identity;
    }
    this.#callbacks.onBinding?.(binding);
    this.#setStatus("connecting", S.connecting);

    let socket: AttachSocket;
    try {
      socket = this.#openSocket(url.url, TERMINAL_SUBPROTOCOL);
    } catch {
      return this.#scheduleReconnect(S.openFailed);
    }
    if (!this.#isCurrent(generation)) {
      token.jwt = "";
      socket.close(1000, "stale attach");
      return;
    }
    this.#socket = socket;
    socket.binaryType = "arraybuffer";
    socket.onopen = () => this.#onOpen(generation, socket, token);
    socket.onmessage = (event) => {
      if (this.#isCurrent(generation) && this.#socket === socket) this.#onMessage(generation, event.data);
    };
    socket.onerror = () => {
      if (this.#isCurrent(generation) && this.#socket === socket) this.#retryableFailure(S.socketError);
    };
    socket.onclose = () => this.#onClose(generation, socket);
    this.#socketTimer.set(() => {
      if (this.#isCurrent(generation) && socket.readyState !== SOCKET_OPEN) this.#retryableFailure(S.openTimedOut);
    }, TERMINAL_OPEN_TIMEOUT_MS);
  }

  #onOpen(generation: number, socket: AttachSocket, token: { jwt: string }): void {
    if (!this.#isCurrent(generation) || this.#socket !== socket) return;
    if (socket.protocol !== TERMINAL_SUBPROTOCOL) return this.#terminalFailure(S.subprotocol, "protocol_error");
    this.#setStatus("authenticating", S.authenticating);
    this.#socketTimer.set(() => {
      if (this.#isCurrent(generation) && !this.#authenticated) this.#retryableFailure(S.authTimedOut);
    }, TERMINAL_AUTH_TIMEOUT_MS);
    const binding = this.#binding;
    const sent = binding !== null && this.#send(clientFrames.auth(generation, token.jwt, wireOf(binding)));
    this.#wipeToken();
    if (!sent) this.#retryableFailure(S.authNotSent);
  }

  #onClose(generation: number, socket: AttachSocket): void {
    if (!this.#isCurrent(generation) || this.#socket !== socket) return;
    this.#wipeToken();
    this.#socketTimer.clear();
    this.#expiryTimer.clear();
    this.#socket = null;
    this.#authenticated = false;
    this.#open = false;
    const failure = this.#lastFailure;
    // A terminal failure stays shown: retrying cannot change what the sandbox answered.
    if (failure?.terminal) {
      if (this.#status.phase !== "error" || this.#status.message !== failure.message) this.#stop(failure.message, failure.code);
      return;
    }
    this.#scheduleReconnect(failure?.message ?? S.interrupted);
  }

  // ---- frames ----

  #onMessage(generation: number, data: unknown): void {
    // A failed socket is on its way out: what it still delivers must not change the outcome.
    if (this.#lastFailure) return;
    if (typeof data !== "string") return this.#terminalFailure(S.binaryFrame, "protocol_error");
    const frame = parseTerminalFrame(data);
    if (!frame) return this.#terminalFailure(S.invalidFrame, "protocol_error");
    if (!this.#authenticated) this.#onAuthAnswer(generation, frame);
    else this.#onFrame(frame);
  }

  #onAuthAnswer(generation: number, frame: ServerFrame): void {
    const authId = `auth-${generation}`;
    if (frame.kind === "auth_error" && frame.id === authId) return this.#terminalFailure(S.authRejected, "authentication_failed");
    const wellFormed =
      frame.kind === "auth_ok" && frame.id === authId && frame.version === 1 && frame.actor === "human" && frame.headSeq !== undefined;
    if (!wellFormed || !frame.binding) return this.#terminalFailure(S.authProtocol, "protocol_error");
    if (!sameBinding(frame.binding, this.#binding)) return this.#terminalFailure(S.authBinding, "binding_mismatch");

    this.#authenticated = true;
    this.#socketTimer.clear();
    const lastSeq = this.#tracker.lastSeq;
    if (lastSeq > 0 && this.#binding) {
      this.#pendingResume = `resume-${lastSeq}`;
      this.#setStatus("resuming", S.resuming(lastSeq));
      if (!this.#send(clientFrames.resume(lastSeq, wireOf(this.#binding)))) this.#retryableFailure(S.resumeNotSent);
      return;
    }
    this.#setStatus("opening", S.opening);
    if (!this.#sendOpen()) this.#retryableFailure(S.openNotSent);
  }

  #onFrame(frame: ServerFrame): void {
    switch (frame.kind) {
      case "resync":
        return this.#onResync(frame);
      case "resume_ok":
        if (frame.id !== this.#pendingResume || this.#pendingResume === null) {
          return this.#terminalFailure(S.uncorrelatedResume, "protocol_error");
        }
        this.#pendingResume = null;
        return this.#reattach(S.resumed);
      case "pong":
        return;
    }
    const observed = this.#tracker.observe(frame.seq);
    if (observed.kind === "duplicate") return;
    if (observed.kind === "gap") return this.#terminalFailure(S.gap(observed.lastSeq), "protocol_error");
    if (observed.kind === "next") this.#callbacks.onSequence?.(observed.seq);
    if (frame.kind !== "terminal") return this.#terminalFailure(S.frameFamily, "protocol_error");
    if (frame.terminalId !== this.#terminalId) return this.#terminalFailure(S.otherTerminal, "binding_mismatch");
    switch (frame.type) {
      case "opened":
        return this.#onOpened();
      case "data":
        if (frame.data && frame.data.length > 0) this.#callbacks.onData?.(frame.data);
        return;
      case "error":
        return this.#terminalFailure(S.runtimeError, "runtime_error");
      case "exited":
        return this.#onExited();
      default:
        return this.#terminalFailure(S.unrecognized, "protocol_error");
    }
  }

  #onResync(frame: Extract<ServerFrame, { kind: "resync" }>): void {
    if (this.#pendingResume === null || frame.id !== this.#pendingResume) {
      return this.#terminalFailure(S.uncorrelatedResync, "protocol_error");
    }
    const snapshot = frame.snapshot;
    const binding = isObject(snapshot.binding) ? snapshot.binding : undefined;
    const matches =
      binding !== undefined &&
      binding.routeKind === TERMINAL_ROUTE_KIND &&
      binding.runId === this.#binding?.runId &&
      binding.attachSessionId === this.#binding?.attachSessionId &&
      binding.runtimeId === this.#binding?.runtimeId &&
      binding.assignmentGeneration === this.#binding?.assignmentGeneration &&
      Array.isArray(snapshot.terminals) &&
      snapshot.terminals.some((entry) => isObject(entry) && entry.id === this.#terminalId);
    if (!matches) return this.#terminalFailure(S.resyncBinding, "binding_mismatch");
    this.#pendingResume = null;
    this.#tracker.resync(frame.seq);
    if (frame.seq !== undefined) this.#callbacks.onSequence?.(frame.seq);
    this.#callbacks.onResync?.(snapshot);
    this.#reattach(S.resynchronized);
  }

  #reattach(sentence: string): void {
    this.#open = false;
    this.#setStatus("opening", `${sentence}${S.reattaching}`);
    if (!this.#sendOpen()) this.#retryableFailure(S.reattachNotSent);
  }

  #onOpened(): void {
    if (this.#pendingResume !== null) return;
    this.#attempt = 0;
    this.#open = true;
    this.#scheduleExpiry();
    this.#setStatus("connected", S.connected);
    const terminalId = this.#terminalId;
    if (!terminalId) return;
    for (const text of this.#queue.drain()) {
      if (!this.#send(clientFrames.data(terminalId, text))) {
        this.#queue.append(text);
      }
    }
  }

  #onExited(): void {
    this.#wipeToken();
    this.#authenticated = false;
    this.#open = false;
    this.#socketTimer.clear();
    this.#lastFailure = { terminal: true, message: S.exited, code: "runtime_error" };
    this.#setStatus("error", S.exited, { code: "runtime_error" });
    if (isLive(this.#socket)) this.#socket.close(1000, "runtime exited");
  }

  #scheduleExpiry(): void {
    this.#expiryTimer.clear();
    const delay = attachExpiryDelay(this.#binding?.expiresAt, this.#now());
    if (delay === undefined) return;
    this.#expiryTimer.set(
      () => {
        if (!this.#disposed && this.#started) this.reconnectNow();
      },
      Math.max(delay, EXPIRY_RECONNECT_FLOOR_MS),
    );
  }

  // ---- failures ----

  /** Stops the client in "error" until the user (or the watchdog) reconnects. */
  #stop(message: string, code: AttachSessionErrorCode | undefined): void {
    this.#wipeToken();
    this.#lastFailure = { terminal: true, message, ...(code ? { code } : {}) };
    this.#setStatus("error", message, code ? { code } : {});
  }

  #terminalFailure(message: string, code: AttachSessionErrorCode): void {
    this.#authenticated = false;
    this.#open = false;
    this.#socketTimer.clear();
    this.#stop(message, code);
    if (isLive(this.#socket)) this.#socket.close(4000, "terminal failure");
  }

  #retryableFailure(message: string): void {
    if (this.#lastFailure?.terminal) return;
    this.#wipeToken();
    this.#authenticated = false;
    this.#open = false;
    this.#lastFailure = { terminal: false, message };
    if (isLive(this.#socket)) this.#socket.close(4000, "transport retry");
    else this.#scheduleReconnect(message);
  }

  #scheduleReconnect(message: string): void {
    if (this.#disposed) return;
    this.#wipeToken();
    this.#socketTimer.clear();
    this.#open = false;
    if (!this.#online) return this.#setStatus("offline", S.offline);
    if (this.#reconnectTimer.active) return;
    const { base, max, attempts } = this.#backoff;
    if (this.#attempt >= attempts) {
      this.#lastFailure = { terminal: true, message: S.unavailable, code: "transport_unavailable" };
      return this.#setStatus("error", S.unavailable, { code: "transport_unavailable" });
    }
    this.#attempt += 1;
    const delay = Math.min(max, base * 2 ** Math.min(this.#attempt - 1, 8));
    const retryInMs = delay + Math.floor(delay * 0.2 * this.#random());
    this.#setStatus("reconnecting", message, { retryInMs });
    this.#reconnectTimer.set(() => this.#connect(), retryInMs);
  }

  // ---- sockets ----

  #wipeToken(): void {
    this.#wipe?.();
    this.#wipe = null;
  }

  #send(frame: object): boolean {
    const socket = this.#socket;
    if (socket?.readyState !== SOCKET_OPEN) return false;
    try {
      socket.send(JSON.stringify(frame));
      return true;
    } catch {
      return false;
    }
  }

  #sendOpen(): boolean {
    const terminalId = this.#terminalId;
    return terminalId !== null && this.#send(clientFrames.open(terminalId, this.#size));
  }

  #teardown(sendClose: boolean): void {
    this.#abort?.abort();
    this.#abort = null;
    this.#socketTimer.clear();
    this.#expiryTimer.clear();
    this.#wipeToken();
    this.#authenticated = false;
    this.#open = false;
    this.#pendingResume = null;
    const socket = this.#socket;
    this.#socket = null;
    if (!socket) return;
    const terminalId = this.#terminalId;
    if (sendClose && socket.readyState === SOCKET_OPEN && terminalId) {
      try {
        socket.send(JSON.stringify(clientFrames.close(terminalId)));
      } catch {
        // The socket goes away below either way.
      }
    }
    socket.onopen = socket.onmessage = socket.onerror = socket.onclose = null;
    if (isLive(socket)) socket.close(1000, "client shutdown");
  }
}
