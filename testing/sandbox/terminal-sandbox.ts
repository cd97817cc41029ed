// A stand-in of a run's sandbox on the terminal channel: a WebSocket endpoint on 127.0.0.1 that
// speaks "mzx.terminal.v1", authenticates with credentials the control plane minted for it, runs
// one real shell on a PTY per terminal id, numbers what it sends per attach session and replays
// it on resume. Switches let a test break the channel in the ways networks and sandboxes do.
import { randomBytes } from "node:crypto";

import { spawn, type IPty } from "@lydell/node-pty";
import { WebSocket, WebSocketServer } from "ws";

import { heldSender, listenForUpgrades, parseFrame as parse } from "./sandbox-endpoint";
export const TERMINAL_SUBPROTOCOL = "mzx.terminal.v1";

/** What a terminal credential is bound to; the auth frame must name the same. */
export interface TerminalRuntimeBinding {
  readonly runId: string;
  readonly attachSessionId: string;
  readonly runtimeId: string;
  readonly assignmentGeneration: number;
}

export interface TerminalSandboxOptions {
  /** Origins a browser page may connect from; none means any. */
  readonly allowedOrigins?: readonly string[];
  /** Frames kept per attach session for resume; older ones are answered with a resync. */
  readonly replayLimit?: number;
  /** The shell's environment on top of a small fixed one. */
  readonly env?: Record<string, string>;
  /** Where each shell starts; the current folder by default. */
  readonly cwd?: string;
}

type Json = Record<string, unknown>;

export interface ReceivedTerminalFrame {
  readonly connection: number;
  readonly frame: Json;
}

export interface TerminalSandbox {
  /** "ws://127.0.0.1:<port>". */
  readonly origin: string;
  /** Frames from clients, in arrival order (data decoded into `text`). */
  readonly received: readonly ReceivedTerminalFrame[];
  readonly connections: number;
  /** Terminal ids with a running shell. */
  readonly shells: readonly string[];
  /** The last sequence number given out to an attach session. */
  headSeq(attachSessionId: string): number;
  attachUrl(runId: string, attachSessionId: string): string;
  mintToken(binding: TerminalRuntimeBinding, lifetimeMs: number): string;
  /** Closes every attached socket: 1006 without a handshake when no code is given. */
  drop(code?: number, reason?: string): void;
  /** Holds the next frame to a client for `ms`; later frames queue behind it. */
  delayNextFrame(ms: number): void;
  refuseNextUpgrade(status: number): void;
  /** Answers the next auth frames with "auth_error". */
  refuseAuth(error?: string, times?: number): void;
  /** Keeps the next numbered frame in the log but never sends it. */
  skipNextSeq(): void;
  /** The next resume is answered with a resync snapshot instead of a replay. */
  resyncNextResume(reason?: string): void;
  /** A numbered output frame for a terminal the session did not open. */
  sendForeignTerminalFrame(attachSessionId: string, terminalId: string): void;
  /** Output for a terminal, cut into data frames at these byte offsets. */
  sendOutput(terminalId: string, bytes: Uint8Array, cuts?: readonly number[]): void;
  /** Sends as is to the newest socket. */
  sendRaw(data: string | Buffer): void;
  /** Writes to a shell as if typed on the sandbox side. */
  writeToShell(terminalId: string, text: string): void;
  close(): Promise<void>;
}

interface MintedToken {
  readonly binding: TerminalRuntimeBinding;
  readonly expiresAtMs: number;
  used: boolean;
}

interface AttachLog {
  readonly frames: { seq: number; text: string }[];
  head: number;
  /** The terminals this attach session has opened. */
  readonly terminals: Set<string>;
  socket: WebSocket | undefined;
  /** Live frames flow only after the resume or open, so nothing overtakes the replay. */
  live: boolean;
}

function sameBinding(binding: TerminalRuntimeBinding, wire: unknown): boolean {
  if (typeof wire !== "object" || wire === null) return false;
  const given = wire as Json;
  return (
    given.runId === binding.runId &&
    given.routeKind === "human_terminal" &&
    given.attachSessionId === binding.attachSessionId &&
    given.runtimeId === binding.runtimeId &&
    given.assignmentGeneration === binding.assignmentGeneration
  );
}

// A PTY hands over a few KB per read. Once reads come in a flood (the flood mark sent within one
// window), later ones wait and go out joined once per window for as long as the flood lasts, as a
// sandbox's relay joins them, so a flood is not one message per read; output at a typing pace
// still goes out at once.
export const JOIN_WINDOW_MS = 2;
export const JOIN_FLOOD_BYTES = 16 * 1024;
export const JOIN_LIMIT_BYTES = 64 * 1024;

/** Joins a shell's reads in a flood; `flush` sends what is held at once (before "exited"). */
export function joinedReads(send: (bytes: Uint8Array) => void, now: () => number = () => performance.now()) {
  let held: Buffer[] = [];
  let size = 0;
  let windowStart = Number.NEGATIVE_INFINITY;
  let windowBytes = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const sendHeld = () => {
    if (size === 0) return;
    const bytes = held.length === 1 ? (held[0] as Buffer) : Buffer.concat(held, size);
    held = [];
    size = 0;
    const at = now();
    if (at - windowStart >= JOIN_WINDOW_MS) {
      windowStart = at;
      windowBytes = 0;
    }
    windowBytes += bytes.length;
    send(bytes);
  };
  // A flood stays joined while reads keep coming: a window that held nothing ends it.
  const windowEnd = () => {
    timer = undefined;
    if (size === 0) return;
    sendHeld();
    timer = setTimeout(windowEnd, JOIN_WINDOW_MS);
  };
  return {
    read(chunk: Buffer) {
      held.push(chunk);
      size += chunk.length;
      if (timer !== undefined) {
        if (size >= JOIN_LIMIT_BYTES) sendHeld();
        return;
      }
      const flooding = windowBytes >= JOIN_FLOOD_BYTES && now() - windowStart < JOIN_WINDOW_MS;
      if (!flooding) return sendHeld();
      timer = setTimeout(windowEnd, JOIN_WINDOW_MS);
    },
    flush() {
      clearTimeout(timer);
      timer = undefined;
      sendHeld();
    },
  };
}

const dimension = (value: unknown, fallback: number) =>
  typeof value === "number" && Number.isInteger(value) && value >= 1 && value <= 65_535 ? value : fallback;

export async function startTerminalSandbox(options: TerminalSandboxOptions = {}): Promise<TerminalSandbox> {
  const replayLimit = options.replayLimit ?? 100_000;
  const tokens = new Map<string, MintedToken>();
  const logs = new Map<string, AttachLog>();
  const shells = new Map<string, IPty>();
  const received: ReceivedTerminalFrame[] = [];
  const authFailures: string[] = [];
  let connections = 0;
  let latest: WebSocket | undefined;
  let skipNext = false;
  let resyncReason: string | undefined;
  let closed = false;

  const sender = heldSender();
  const sendTo = (socket: WebSocket | undefined, data: string | Buffer) => sender.send(socket, data);

  const logOf = (attachSessionId: string): AttachLog => {
    let log = logs.get(attachSessionId);
    if (!log) {
      log = { frames: [], head: 0, terminals: new Set(), socket: undefined, live: false };
      logs.set(attachSessionId, log);
    }
    return log;
  };

  /** Numbers a frame for one attach session, keeps it for replay and sends it when attached. */
  const sequenced = (log: AttachLog, frame: Json) => sequencedText(log, (seq) => JSON.stringify({ ...frame, seq }));

  const sequencedText = (log: AttachLog, textOf: (seq: number) => string) => {
    log.head += 1;
    const text = textOf(log.head);
    log.frames.push({ seq: log.head, text });
    if (log.frames.length > replayLimit) log.frames.splice(0, log.frames.length - replayLimit);
    if (skipNext) {
      skipNext = false;
      return;
    }
    if (log.live) sendTo(log.socket, text);
  };

  const toTerminal = (terminalId: string, frame: Json) => {
    for (const log of logs.values()) if (log.terminals.has(terminalId)) sequenced(log, { ch: "terminal", id: terminalId, ...frame });
  };

  // Base64 needs no escaping, so a data frame is put together around it rather than serialised.
  const output = (terminalId: string, bytes: Uint8Array) => {
    const base64 = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length).toString("base64");
    const lead = `{"ch":"terminal","id":${JSON.stringify(terminalId)},"type":"data","data":"${base64}","seq":`;
    for (const log of logs.values()) if (log.terminals.has(terminalId)) sequencedText(log, (seq) => `${lead}${seq}}`);
  };

  function openShell(terminalId: string, cols: number, rows: number): void {
    const running = shells.get(terminalId);
    if (running) {
      running.resize(cols, rows);
      return;
    }
    const shell = spawn("bash", ["--norc", "--noprofile"], {
      name: "xterm-256color",
      cols,
      rows,
      cwd: options.cwd ?? process.cwd(),
      encoding: null,
      env: { PATH: process.env.PATH ?? "/usr/bin:/bin", HOME: process.env.HOME ?? "/tmp", TERM: "xterm-256color", LANG: "C.UTF-8", PS1: "$ ", ...options.env },
    });
    shells.set(terminalId, shell);
    const joined = joinedReads((bytes) => output(terminalId, bytes));
    shell.onData((chunk) => joined.read(chunk as unknown as Buffer));
    shell.onExit(({ exitCode }) => {
      joined.flush();
      shells.delete(terminalId);
      if (!closed) toTerminal(terminalId, { type: "exited", exitCode });
    });
  }

  function authenticate(socket: WebSocket, frame: Json): TerminalRuntimeBinding | undefined {
    const refused = authFailures.shift();
    const token = typeof frame.jwt === "string" ? tokens.get(frame.jwt) : undefined;
    const valid = refused === undefined && frame.version === 1 && token !== undefined && !token.used && token.expiresAtMs > Date.now() && sameBinding(token.binding, frame.binding);
    if (!valid || !token) {
      sendTo(socket, JSON.stringify({ ch: "system", type: "auth_error", id: frame.id, error: refused ?? "authentication_failed" }));
      return undefined;
    }
    token.used = true;
    const binding = token.binding;
    sendTo(socket, JSON.stringify({ ch: "system", type: "auth_ok", id: frame.id, version: 1, actor: "human", headSeq: logOf(binding.attachSessionId).head, binding: { ...binding, routeKind: "human_terminal" } }));
    return binding;
  }

  function resume(socket: WebSocket, binding: TerminalRuntimeBinding, log: AttachLog, frame: Json): void {
    const after = typeof frame.lastSeq === "number" ? frame.lastSeq : 0;
    const oldest = log.frames[0]?.seq ?? log.head + 1;
    if (resyncReason !== undefined || after + 1 < oldest) {
      const reason = resyncReason ?? "replay_trimmed";
      resyncReason = undefined;
      const snapshot = { binding: { ...binding, routeKind: "human_terminal" }, terminals: [...log.terminals].map((id) => ({ id })), headSeq: log.head };
      sendTo(socket, JSON.stringify({ ch: "system", type: "resync", id: frame.id, reason, seq: log.head, snapshot }));
      log.live = true;
      return;
    }
    for (const kept of log.frames) if (kept.seq > after) sendTo(socket, kept.text);
    sendTo(socket, JSON.stringify({ ch: "system", type: "resume_ok", id: frame.id, replayedThroughSeq: log.head, headSeq: log.head }));
    log.live = true;
  }

  function onTerminalFrame(log: AttachLog, frame: Json): void {
    const terminalId = typeof frame.id === "string" ? frame.id : "";
    switch (frame.type) {
      case "open":
        log.live = true;
        log.terminals.add(terminalId);
        openShell(terminalId, dimension(frame.cols, 80), dimension(frame.rows, 24));
        sequenced(log, { ch: "terminal", type: "opened", id: terminalId });
        return;
      case "data":
        if (typeof frame.data === "string") shells.get(terminalId)?.write(Buffer.from(frame.data, "base64").toString("utf8"));
        return;
      case "resize":
        shells.get(terminalId)?.resize(dimension(frame.cols, 80), dimension(frame.rows, 24));
        return;
      case "close":
        log.terminals.delete(terminalId);
        shells.get(terminalId)?.kill();
        return;
    }
  }

  const wss = new WebSocketServer({
    noServer: true,
    handleProtocols: (offered) => (offered.has(TERMINAL_SUBPROTOCOL) ? TERMINAL_SUBPROTOCOL : false),
  });

  wss.on("connection", (socket: WebSocket) => {
    connections += 1;
    const connection = connections;
    latest = socket;
    let binding: TerminalRuntimeBinding | undefined;
    socket.on("message", (data, isBinary) => {
      const frame = isBinary ? undefined : parse(data);
      if (frame) {
        const text = frame.ch === "terminal" && typeof frame.data === "string" ? { text: Buffer.from(frame.data, "base64").toString("utf8") } : {};
        received.push({ connection, frame: { ...frame, ...text } });
      }
      if (!binding) {
        if (!frame || frame.ch !== "system" || frame.type !== "auth") return socket.close(4401, "authentication required");
        binding = authenticate(socket, frame);
        if (binding) {
          const log = logOf(binding.attachSessionId);
          if (log.socket && log.socket !== socket) log.socket.close(4409, "replaced by a newer attach");
          log.socket = socket;
          log.live = false;
        }
        return;
      }
      if (!frame) return;
      const log = logOf(binding.attachSessionId);
      if (frame.ch === "system" && frame.type === "resume") resume(socket, binding, log, frame);
      else if (frame.ch === "system" && frame.type === "ping") sendTo(socket, JSON.stringify({ ch: "system", type: "pong" }));
      else if (frame.ch === "terminal") onTerminalFrame(log, frame);
    });
    socket.on("close", () => {
      for (const log of logs.values()) {
        if (log.socket !== socket) continue;
        log.socket = undefined;
        log.live = false;
      }
    });
  });

  const endpoint = await listenForUpgrades(wss, options.allowedOrigins);
  const origin = endpoint.origin;

  return {
    origin,
    received,
    get connections() {
      return connections;
    },
    get shells() {
      return [...shells.keys()];
    },
    headSeq: (attachSessionId) => logs.get(attachSessionId)?.head ?? 0,
    attachUrl: (runId, attachSessionId) =>
      `${origin}/terminal?run_id=${encodeURIComponent(runId)}&attach_session_id=${encodeURIComponent(attachSessionId)}`,
    mintToken(binding, lifetimeMs) {
      const token = randomBytes(24).toString("base64url");
      tokens.set(token, { binding, expiresAtMs: Date.now() + lifetimeMs, used: false });
      return token;
    },
    drop(code, reason) {
      for (const log of logs.values()) {
        if (!log.socket) continue;
        if (code === undefined) log.socket.terminate();
        else log.socket.close(code, reason);
      }
    },
    delayNextFrame: (ms) => sender.delayNext(ms),
    refuseNextUpgrade: (status) => endpoint.refuseNextUpgrade(status),
    refuseAuth(error = "authentication_failed", times = 1) {
      for (let i = 0; i < times; i += 1) authFailures.push(error);
    },
    skipNextSeq() {
      skipNext = true;
    },
    resyncNextResume(reason = "snapshot") {
      resyncReason = reason;
    },
    sendForeignTerminalFrame(attachSessionId, terminalId) {
      sequenced(logOf(attachSessionId), { ch: "terminal", type: "data", id: terminalId, data: Buffer.from("stray").toString("base64") });
    },
    sendOutput(terminalId, bytes, cuts = []) {
      let start = 0;
      for (const cut of [...cuts, bytes.length]) {
        output(terminalId, bytes.subarray(start, cut));
        start = cut;
      }
    },
    sendRaw(data) {
      sendTo(latest, data);
    },
    writeToShell(terminalId, text) {
      shells.get(terminalId)?.write(text);
    },
    async close() {
      if (closed) return;
      closed = true;
      for (const shell of shells.values()) shell.kill();
      shells.clear();
      await endpoint.close();
    },
  };
}
