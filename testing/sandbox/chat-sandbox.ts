// A stand-in of a run's sandbox on the chat channel: a WebSocket endpoint on 127.0.0.1 that
// speaks "acp.v1.ndjson", authenticates with credentials the control plane minted for it,
// numbers what the agent sends, replays it on resume, answers snapshots, and forwards the
// rest to a real ACP agent. Switches let a test break the channel in the ways networks do.
import { randomBytes } from "node:crypto";

import { WebSocket, WebSocketServer } from "ws";

import { heldSender, listenForUpgrades, parseFrame as parse } from "./sandbox-endpoint";
import { startSandboxAgent, type SandboxAgent } from "./sandbox-agent";

export const CHAT_SUBPROTOCOL = "acp.v1.ndjson";

/** What a credential is bound to; the auth message must name the same. */
export interface RuntimeBinding {
  readonly runId: string;
  readonly attachSessionId: string;
  readonly runtimeId: string;
  readonly threadId: string;
  readonly assignmentGeneration: number;
  readonly runtimeSessionId: string;
}

export interface ChatSandboxOptions {
  readonly loadSession?: boolean;
  /** Origins a browser page may connect from; none means any. */
  readonly allowedOrigins?: readonly string[];
}

type Json = Record<string, unknown>;

export interface ReceivedFrame {
  readonly connection: number;
  readonly message: Json;
}

export interface ChatSandbox {
  /** "ws://127.0.0.1:<port>". */
  readonly origin: string;
  readonly agent: SandboxAgent;
  /** Frames from clients, in arrival order. */
  readonly received: readonly ReceivedFrame[];
  /** Sockets accepted so far. */
  readonly connections: number;
  /** The highest sequence number given out. */
  readonly headSeq: number;
  attachUrl(runId: string, attachSessionId: string): string;
  /** A single-use token for this binding, valid for `lifetimeMs`. */
  mintToken(binding: RuntimeBinding, lifetimeMs: number): string;
  /** Closes the attached socket: 1006 without a handshake when no code is given. */
  drop(code?: number, reason?: string): void;
  /** Holds the next frame to the client for `ms`. */
  delayNextFrame(ms: number): void;
  /** Answers the next upgrade with this HTTP status instead. */
  refuseNextUpgrade(status: number): void;
  /** Selects this subprotocol (or none) on the next upgrades. */
  selectSubprotocol(subprotocol: string | null): void;
  /** Answers the next auth requests with this error. */
  refuseAuth(error: { code: number; message: string }, times?: number): void;
  /** Sends the next numbered frame twice. */
  repeatNextSeq(): void;
  /** Keeps the next numbered frame in the log but never sends it, as if lost in transit. */
  skipNextSeq(): void;
  /** A restarted runtime: a new log from 0, no live session, the agent's saved sessions kept; drops the socket. */
  restartRuntime(): void;
  /** Sends as is to the attached socket, else to the newest one. */
  sendRaw(data: string | Buffer): void;
  /** A numbered notification or request from the sandbox itself. */
  emit(method: string, params: unknown, id?: string | number): void;
  close(): Promise<void>;
}

interface LoggedFrame {
  readonly seq: number;
  readonly text: string;
  readonly message: Json;
}

interface MintedToken {
  readonly binding: RuntimeBinding;
  readonly expiresAtMs: number;
  used: boolean;
}

const CREDENTIAL_REJECTED = -32001;

function bindingMatches(binding: RuntimeBinding, params: Json): boolean {
  return (
    params.runId === binding.runId &&
    params.routeKind === "acp" &&
    params.attachSessionId === binding.attachSessionId &&
    params.runtimeId === binding.runtimeId &&
    params.threadId === binding.threadId &&
    params.assignmentGeneration === binding.assignmentGeneration &&
    (params.runtimeSessionId ?? "") === binding.runtimeSessionId
  );
}

export async function startChatSandbox(options: ChatSandboxOptions = {}): Promise<ChatSandbox> {
  const agent = startSandboxAgent({ loadSession: options.loadSession ?? true });
  const tokens = new Map<string, MintedToken>();
  const log: LoggedFrame[] = [];
  const received: ReceivedFrame[] = [];
  const authFailures: { code: number; message: string }[] = [];
  let head = 0;
  let connections = 0;
  let attached: { socket: WebSocket; binding: RuntimeBinding } | undefined;
  let subprotocol: string | null = CHAT_SUBPROTOCOL;
  let repeatNext = false;
  let skipNext = false;
  let closed = false;
  let sessionActive = false;
  const sessionRequests = new Set<string>();

  let latest: WebSocket | undefined;
  const sender = heldSender();
  const sendTo = (socket: WebSocket, data: string | Buffer) => sender.send(socket, data);
  const deliver = (text: string) => {
    if (attached) sendTo(attached.socket, text);
  };

  // Requests and notifications to the client are numbered and kept for replay.
  const sequenced = (message: Json) => {
    head += 1;
    const stamped = { ...message, seq: head };
    const text = JSON.stringify(stamped);
    log.push({ seq: head, text, message: stamped });
    if (skipNext) {
      skipNext = false;
      return;
    }
    deliver(text);
    if (repeatNext) {
      repeatNext = false;
      deliver(text);
    }
  };

  void (async () => {
    for (;;) {
      const { value, done } = await agent.output.read();
      if (done) return;
      const message = value as Json;
      if (typeof message.method === "string") {
        sequenced(message);
        continue;
      }
      if (sessionRequests.delete(JSON.stringify(message.id)) && "result" in message) sessionActive = true;
      deliver(JSON.stringify(message));
    }
  })();

  const pendingRequests = () => {
    const answered = new Set(received.filter((r) => !("method" in r.message)).map((r) => JSON.stringify(r.message.id)));
    return log.filter((f) => "id" in f.message && !answered.has(JSON.stringify(f.message.id)));
  };

  const answer = (socket: WebSocket, id: unknown, body: { result: unknown } | { error: unknown }) => {
    sendTo(socket, JSON.stringify({ jsonrpc: "2.0", id, ...body }));
  };

  function authenticate(socket: WebSocket, message: Json): RuntimeBinding | undefined {
    const params = (message.params ?? {}) as Json;
    const refused = authFailures.shift();
    if (refused) {
      answer(socket, message.id, { error: refused });
      return undefined;
    }
    const token = typeof params.jwt === "string" ? tokens.get(params.jwt) : undefined;
    const valid =
      params.version === 1 && token !== undefined && !token.used && token.expiresAtMs > Date.now() && bindingMatches(token.binding, params);
    if (!valid || !token) {
      answer(socket, message.id, { error: { code: CREDENTIAL_REJECTED, message: "credential rejected" } });
      return undefined;
    }
    token.used = true;
    const { binding } = token;
    const nativeSessionId = agent.sessionIds.at(-1);
    answer(socket, message.id, {
      result: {
        version: 1,
        binding: {
          runId: binding.runId,
          routeKind: "acp",
          attachSessionId: binding.attachSessionId,
          runtimeSessionId: binding.runtimeSessionId,
          runtimeId: binding.runtimeId,
          ...(nativeSessionId ? { nativeSessionId } : {}),
        },
        head_seq: head,
        session_active: sessionActive,
      },
    });
    return binding;
  }

  function snapshot(binding: RuntimeBinding): Json {
    return {
      attachmentRole: "controller",
      presence: [{ attachSessionId: binding.attachSessionId, userId: "user-1", email: "user@example.test" }],
      pendingPermissions: pendingRequests()
        .filter((f) => f.message.method === "session/request_permission")
        .map((f) => ({ requestId: f.message.id, params: f.message.params })),
    };
  }

  function onAttachedMessage(socket: WebSocket, binding: RuntimeBinding, message: Json) {
    const method = message.method;
    if (method === "$/mzx/resume") {
      const after = Number((message.params as Json | undefined)?.last_seq ?? 0);
      for (const frame of log) if (frame.seq > after) deliver(frame.text);
      answer(socket, message.id, { result: { nativeSessionId: agent.sessionIds.at(-1), attachmentRole: "controller", presence: snapshot(binding).presence } });
      return;
    }
    if (method === "$/mzx/resync") {
      answer(socket, message.id, { result: {} });
      deliver(JSON.stringify({ jsonrpc: "2.0", method: "$/mzx/resync", params: { snapshot: snapshot(binding) }, seq: head }));
      return;
    }
    if (typeof method === "string" && method.startsWith("$/mzx/")) {
      if ("id" in message) answer(socket, message.id, { result: {} });
      return;
    }
    if (method === "session/new" || method === "session/load") sessionRequests.add(JSON.stringify(message.id));
    void agent.input.write(message as never);
  }

  const wss = new WebSocketServer({
    noServer: true,
    handleProtocols: (offered) => (subprotocol !== null && offered.has(subprotocol) ? subprotocol : false),
  });

  wss.on("connection", (socket: WebSocket) => {
    connections += 1;
    const connection = connections;
    latest = socket;
    let binding: RuntimeBinding | undefined;
    socket.on("message", (data, isBinary) => {
      const message = isBinary ? undefined : parse(data);
      if (message) received.push({ connection, message });
      if (!binding) {
        if (!message || message.method !== "$/mzx/auth") {
          socket.close(4401, "authentication required");
          return;
        }
        binding = authenticate(socket, message);
        if (binding) {
          const previous = attached;
          attached = { socket, binding };
          if (previous && previous.socket !== socket) previous.socket.close(4409, "replaced by a newer attach");
        }
        return;
      }
      if (message) onAttachedMessage(socket, binding, message);
    });
    socket.on("close", () => {
      if (attached?.socket === socket) attached = undefined;
    });
  });

  const endpoint = await listenForUpgrades(wss, options.allowedOrigins);
  const origin = endpoint.origin;

  return {
    origin,
    agent,
    received,
    get connections() {
      return connections;
    },
    get headSeq() {
      return head;
    },
    attachUrl: (runId, attachSessionId) =>
      `${origin}/acp?run_id=${encodeURIComponent(runId)}&attach_session_id=${encodeURIComponent(attachSessionId)}`,
    mintToken(binding, lifetimeMs) {
      const token = randomBytes(24).toString("base64url");
      tokens.set(token, { binding, expiresAtMs: Date.now() + lifetimeMs, used: false });
      return token;
    },
    drop(code, reason) {
      const socket = attached?.socket;
      if (!socket) return;
      if (code === undefined) socket.terminate();
      else socket.close(code, reason);
    },
    delayNextFrame: (ms) => sender.delayNext(ms),
    refuseNextUpgrade: (status) => endpoint.refuseNextUpgrade(status),
    selectSubprotocol(value) {
      subprotocol = value;
    },
    refuseAuth(error, times = 1) {
      for (let i = 0; i < times; i += 1) authFailures.push(error);
    },
    repeatNextSeq() {
      repeatNext = true;
    },
    skipNextSeq() {
      skipNext = true;
    },
    restartRuntime() {
      log.length = 0;
      head = 0;
      sessionActive = false;
      attached?.socket.terminate();
    },
    sendRaw(data) {
      const socket = attached?.socket ?? latest;
      if (socket) sendTo(socket, data);
    },
    emit(method, params, id) {
      sequenced({ jsonrpc: "2.0", ...(id !== undefined ? { id } : {}), method, params });
    },
    async close() {
      if (closed) return;
      closed = true;
      agent.close();
      await endpoint.close();
    },
  };
}
