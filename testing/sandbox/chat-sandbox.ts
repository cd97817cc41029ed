// A stand-in of a run's sandbox on the chat channel: a WebSocket endpoint on 127.0.0.1 that
// speaks "acp.v1.ndjson", authenticates with credentials the control plane minted for it,
// numbers what the agent sends, replays it on resume, answers snapshots, and forwards the
// rest to a real ACP agent. Switches let a test break the channel in the ways networks do.
import { randomBytes } from "node:crypto";

import { WebSocket, WebSocketServer } from "ws";

import { heldSender, listenForUpgrades, parseFrame as parse } from "./sandbox-endpoint";
import { startSandboxAgent, type SandboxAgent, type SandboxAgentScript } from "./sandbox-agent";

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
  /** How the agent behind the endpoint sets up sessions and plays turns. */
  readonly agent?: SandboxAgentScript;
  /** Who presence reports as attached: a test user unless given. */
  readonly attachedUser?: { readonly userId: string; readonly email: string };
}

/** How the client learns that a prompt's turn ended. */
export type TurnCompletion = "answer" | "notification";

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
  /** Drops the socket right after the `count`-th frame from now (auth answers and replays count); none disarms. */
  dropAfterFrames(count: number | undefined): void;
  /** Drops the socket when the client's next frame arrives, before reading it, as if the drop lost it. */
  loseNextFromClient(): void;
  /** Whether a counted drop is still to come. */
  readonly dropArmed: boolean;
  /** Sockets dropped so far by `drop` and `dropAfterFrames`. */
  readonly drops: number;
  /** Answers the next upgrade with this HTTP status instead. */
  refuseNextUpgrade(status: number): void;
  /** Answers every upgrade with this HTTP status until called without one: the channel stays down. */
  refuseUpgrades(status: number | undefined): void;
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
  /** Hands a run action's prompt to the runtime: delivered when the agent is idle, else queued. */
  submitAction(prompt: ActionPrompt): "delivered" | "queued";
  /**
   * Starts the agent's session in the runtime itself, as a sandbox does before anyone attaches:
   * clients then resume it instead of making their own, and run actions reach it at once.
   */
  startSession(): Promise<void>;
  /** The runtime's prompt queue. */
  readonly promptQueue: readonly QueuedPrompt[];
  readonly finishedTurns: readonly FinishedTurn[];
  /** What snapshots report as `runtime.midTurnDelivery`. */
  setMidTurnDelivery(value: "next_step" | "turn_end" | null): void;
  /**
   * "notification": a prompt's answer stays in the sandbox and the client hears
   * "$/mzx/turn_completed" instead, as for prompts the control plane delivered.
   */
  completeTurnsBy(mode: TurnCompletion): void;
  /** Whether snapshots and resume answers carry the attached people, as sandboxes before presence did not. */
  reportPresence(on: boolean): void;
  /** What the client last set through "$/mzx/plan_mode" and "$/mzx/effort". */
  readonly planMode: { active: boolean; emulated: boolean } | undefined;
  readonly effort: string | undefined;
  /** What the runtime is doing now, as its heartbeats report it. */
  readonly activity: RuntimeActivity;
  /** Calls `listener` whenever `activity` may have changed; answers a function that stops it. */
  onActivity(listener: () => void): () => void;
  close(): Promise<void>;
}

/**
 * A turn open ("running") or not ("ready"), and what the agent waits on the user for: a
 * permission ("acp"), a question ("ask_user") or nothing ("").
 */
export interface RuntimeActivity {
  readonly heartbeat: "running" | "ready";
  readonly waiting: "acp" | "ask_user" | "";
}

/** A prompt the control plane hands to the runtime as a run action. */
export interface ActionPrompt {
  readonly actionId: string;
  readonly text: string;
  readonly kind: "prompt" | "steer" | "interrupt";
  readonly authorUserId?: string;
}

export type QueuedPromptState = "queued" | "sending" | "delivered" | "failed" | "withdrawn";

export interface QueuedPrompt {
  readonly actionId: string;
  readonly text: string;
  readonly state: QueuedPromptState;
  readonly authorUserId?: string;
}

/** What the agent said in a turn, in order: consecutive chunks of one kind join. */
export type TurnBlock =
  | { readonly kind: "text" | "thought"; text: string }
  | { readonly kind: "tool"; readonly toolCallId: string; title: string; toolKind: string; status: string }
  | { readonly kind: "plan"; entries: readonly { content: string; priority: string; status: string }[] };

/** A turn the runtime finished: the prompt that started it and the agent's reply. */
export interface FinishedTurn {
  readonly actionId?: string;
  readonly prompt: string;
  readonly reply: string;
  readonly blocks: readonly TurnBlock[];
  readonly stopReason: string;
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
  const agent = startSandboxAgent({ loadSession: options.loadSession ?? true, ...(options.agent ? { script: options.agent } : {}) });
  const tokens = new Map<string, MintedToken>();
  const log: LoggedFrame[] = [];
  const received: ReceivedFrame[] = [];
  const authFailures: { code: number; message: string }[] = [];
  let head = 0;
  let connections = 0;
  // A socket goes live with its resume (or its first other message): numbered frames logged before
  // then reach it in order, through the replay, never ahead of it.
  let attached: { socket: WebSocket; binding: RuntimeBinding; live: boolean; authHead: number } | undefined;
  let subprotocol: string | null = CHAT_SUBPROTOCOL;
  let repeatNext = false;
  let skipNext = false;
  let closed = false;
  let sessionActive = false;
  const sessionRequests = new Set<string>();
  const runtimeRequests = new Map<string, (answer: Json) => void>();
  let midTurnDelivery: "next_step" | "turn_end" | null = "next_step";
  // Prompts of run actions wait here while a turn runs; a turn is one prompt to the agent.
  let queue: QueuedPrompt[] = [];
  const finishedTurns: FinishedTurn[] = [];
  const turns = new Map<string, { actionId?: string; prompt: string; reply: string; blocks: TurnBlock[] }>();
  let promptRequests = 0;
  const clientPrompts = new Set<string>();
  const ownRequests = new Set<string>();
  let turnCompletion = "answer" as TurnCompletion;
  let completedTurns = 0;
  let role: "controller" | "observer" = "controller";
  let reportsPresence = true;
  let planMode: { active: boolean; emulated: boolean } | undefined;
  let effort: string | undefined;
  // The sandbox's requests to the client that are still unanswered, by id.
  const asked = new Map<string, { readonly id: unknown; readonly method: string; readonly params: Json }>();
  const activityListeners = new Set<() => void>();
  const activityChanged = () => {
    for (const listener of activityListeners) listener();
  };

  let latest: WebSocket | undefined;
  const sender = heldSender();
  let dropCountdown: number | undefined;
  let loseNext = false;
  let drops = 0;
  const sendTo = (socket: WebSocket, data: string | Buffer) => {
    sender.send(socket, data);
    if (dropCountdown === undefined || socket !== attached?.socket && socket !== latest) return;
    dropCountdown -= 1;
    if (dropCountdown > 0) return;
    dropCountdown = undefined;
    drops += 1;
    socket.terminate();
  };
  const deliver = (text: string) => {
    if (attached) sendTo(attached.socket, text);
  };

  // Requests and notifications to the client are numbered and kept for replay.
  const sequenced = (message: Json) => {
    head += 1;
    const stamped = { ...message, seq: head };
    const text = JSON.stringify(stamped);
    log.push({ seq: head, text, message: stamped });
    if ("id" in message && typeof message.method === "string") {
      asked.set(JSON.stringify(message.id), { id: message.id, method: message.method, params: (message.params ?? {}) as Json });
      activityChanged();
    }
    if (skipNext) {
      skipNext = false;
      return;
    }
    if (!attached?.live) return;
    deliver(text);
    if (repeatNext) {
      repeatNext = false;
      deliver(text);
    }
  };

  // A client answered one of the sandbox's requests: a question's answer is told to every client,
  // so each view of the session closes the question.
  const answered = (message: Json) => {
    const key = JSON.stringify(message.id);
    const request = asked.get(key);
    if (!request) return;
    asked.delete(key);
    activityChanged();
    if (request.method !== "$/mzx/ask_user") return;
    const given = ((message.result ?? {}) as Json).answer;
    const answer = typeof given === "string" ? given : Array.isArray(given) ? given.filter((item) => typeof item === "string").join(", ") : "";
    sequenced({
      jsonrpc: "2.0",
      method: "$/mzx/ask_user_resolved",
      params: {
        requestId: request.id,
        question: request.params.question,
        options: request.params.options ?? [],
        outcome: message.error === undefined && answer !== "" ? "answered" : "cancelled",
        ...(answer !== "" && message.error === undefined ? { answer } : {}),
      },
    });
  };

  void (async () => {
    for (;;) {
      const { value, done } = await agent.output.read();
      if (done) return;
      const message = value as Json;
      if (message.method === "$/cancel_request") {
        // The agent gave up on a question: the console hears it as withdrawn attention.
        const requestId = (message.params as Json | undefined)?.requestId;
        if (asked.delete(JSON.stringify(requestId))) activityChanged();
        sequenced({ jsonrpc: "2.0", method: "$/mzx/attention_withdrawn", params: { requestIds: [requestId] } });
        continue;
      }
      if (typeof message.method === "string") {
        noteReply(message);
        sequenced(message);
        continue;
      }
      const key = JSON.stringify(message.id);
      if (sessionRequests.delete(key) && "result" in message) {
        sessionActive = true;
        deliverNext();
      }
      // The runtime's own requests to the agent: their answers are nobody's to hear.
      const ownAnswer = runtimeRequests.get(key);
      if (ownAnswer) {
        runtimeRequests.delete(key);
        ownAnswer(message);
        continue;
      }
      const turn = turns.get(key);
      if (turn) {
        turns.delete(key);
        activityChanged();
        const stopReason = String(((message.result ?? {}) as Json).stopReason ?? "error");
        finishedTurns.push({ ...turn, stopReason });
        if (turn.actionId !== undefined) {
          // A prompt the runtime started itself: the client learns of its end from this notice.
          sequenced({ jsonrpc: "2.0", method: "$/mzx/turn_completed", params: { stopReason, actionId: turn.actionId } });
          deliverNext();
          continue;
        }
      }
      if (clientPrompts.delete(key) && turnCompletion === "notification") {
        completedTurns += 1;
        const result = (message.result ?? {}) as Json;
        const error = message.error as Json | undefined;
        sequenced({
          jsonrpc: "2.0",
          method: "$/mzx/turn_completed",
          params: {
            turnId: `turn-${completedTurns}:${String(message.id)}`,
            stopReason: result.stopReason ?? "end_turn",
            ...(error ? { status: "failed", errorMessage: error.message } : {}),
          },
        });
        if (turn) deliverNext();
        continue;
      }
      deliver(JSON.stringify(message));
      if (turn) deliverNext();
    }
  })();

  function noteReply(message: Json) {
    const update = ((message.params ?? {}) as Json).update as Json | undefined;
    const open = [...turns.values()].at(-1);
    if (message.method !== "session/update" || !update || !open) return;
    const content = update.content as Json | undefined;
    const last = open.blocks.at(-1);
    const chunk = (kind: "text" | "thought") => {
      if (typeof content?.text !== "string") return;
      if (kind === "text") open.reply += content.text;
      if (last?.kind === kind) last.text += content.text;
      else open.blocks.push({ kind, text: content.text });
    };
    if (update.sessionUpdate === "agent_message_chunk") chunk("text");
    else if (update.sessionUpdate === "agent_thought_chunk") chunk("thought");
    else if (update.sessionUpdate === "tool_call" && typeof update.toolCallId === "string") {
      open.blocks.push({
        kind: "tool",
        toolCallId: update.toolCallId,
        title: String(update.title ?? ""),
        toolKind: String(update.kind ?? "other"),
        status: String(update.status ?? "pending"),
      });
    } else if (update.sessionUpdate === "tool_call_update") {
      const tool = open.blocks.find((block) => block.kind === "tool" && block.toolCallId === update.toolCallId);
      if (tool?.kind === "tool" && typeof update.status === "string") tool.status = update.status;
    } else if (update.sessionUpdate === "plan" && Array.isArray(update.entries)) {
      const entries = (update.entries as Json[]).map((entry) => ({ content: String(entry.content ?? ""), priority: String(entry.priority ?? "medium"), status: String(entry.status ?? "pending") }));
      const plan = open.blocks.find((block) => block.kind === "plan");
      if (plan?.kind === "plan") plan.entries = entries;
      else open.blocks.push({ kind: "plan", entries });
    }
  }

  /** The open turn as snapshots carry it, so a page that joins mid-turn can draw it whole. */
  function activeTurn(): Json | undefined {
    const entry = [...turns.entries()].at(-1);
    if (!entry) return undefined;
    const [key, turn] = entry;
    const tools = turn.blocks.flatMap((block) => (block.kind === "tool" ? [block] : []));
    return {
      turnId: `turn:${key}`,
      status: "running",
      transcript: turn.blocks.map((block) =>
        block.kind === "tool"
          ? { kind: "tool_call", toolCallId: block.toolCallId }
          : block.kind === "plan"
            ? { kind: "plan", entries: block.entries }
            : { kind: "message", role: block.kind === "text" ? "assistant" : "thought", text: block.text },
      ),
      toolCalls: tools.map((tool) => ({ toolCallId: tool.toolCallId, title: tool.title, kind: tool.toolKind, status: tool.status })),
    };
  }

  function reportQueue() {
    sequenced({ jsonrpc: "2.0", method: "$/mzx/prompt_queue", params: { prompts: queue } });
    queue = queue.filter((entry) => entry.state === "queued" || entry.state === "sending");
  }

  function startTurn(prompt: ActionPrompt, sessionId: string) {
    const id = `sandbox-prompt-${(promptRequests += 1)}`;
    turns.set(JSON.stringify(id), { actionId: prompt.actionId, prompt: prompt.text, reply: "", blocks: [] });
    activityChanged();
    // The echo names the action, so the console can tell its own prompt.
    sequenced({
      jsonrpc: "2.0",
      method: "session/update",
      params: {
        sessionId,
        update: {
          sessionUpdate: "user_message_chunk",
          content: { type: "text", text: prompt.text },
          _meta: { mirtolex: { actionId: prompt.actionId, ...(prompt.authorUserId ? { authorUserId: prompt.authorUserId } : {}) } },
        },
      },
    });
    void agent.input.write({ jsonrpc: "2.0", id, method: "session/prompt", params: { sessionId, prompt: [{ type: "text", text: prompt.text }] } } as never);
  }

  function deliverNext() {
    const sessionId = agent.sessionIds.at(-1);
    if (!sessionId || !sessionActive || turns.size > 0) return;
    const next = queue.find((entry) => entry.state === "queued");
    if (!next) return;
    queue = queue.map((entry) => (entry === next ? { ...entry, state: "delivered" } : entry));
    reportQueue();
    startTurn({ actionId: next.actionId, text: next.text, kind: "prompt", ...(next.authorUserId ? { authorUserId: next.authorUserId } : {}) }, sessionId);
  }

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
    const pending = pendingRequests();
    const open = activeTurn();
    return {
      runtime: { state: "ready", midTurnDelivery, ...(open ? { activeTurn: open } : {}) },
      queuedPrompts: queue.filter((entry) => entry.state === "queued"),
      attachmentRole: role,
      ...(reportsPresence ? { presence: [{ attachSessionId: binding.attachSessionId, ...(options.attachedUser ?? { userId: "user-1", email: "user@example.test" }) }] } : {}),
      pendingPermissions: pending
        .filter((f) => f.message.method === "session/request_permission")
        .map((f) => ({ requestId: f.message.id, params: f.message.params })),
      pendingAskUsers: pending
        .filter((f) => f.message.method === "$/mzx/ask_user")
        .map((f) => ({ requestId: f.message.id, ...(f.message.params as Json) })),
      ...(planMode ? { planMode } : {}),
      ...(effort ? { effort } : {}),
    };
  }

  /** The sandbox's own "$/mzx/" methods; true when handled here. */
  function onPlatformMessage(socket: WebSocket, message: Json): boolean {
    const method = message.method;
    if (typeof method !== "string" || !method.startsWith("$/mzx/")) return false;
    const params = (message.params ?? {}) as Json;
    let result: Json = {};
    if (method === "$/mzx/take_control") role = "controller";
    else if (method === "$/mzx/release_control") role = "observer";
    else if (method === "$/mzx/plan_mode") {
      planMode = { active: params.active === true, emulated: true };
      result = { planMode };
    } else if (method === "$/mzx/effort" && typeof params.effortId === "string") effort = params.effortId;
    if ("id" in message) answer(socket, message.id, { result });
    return true;
  }

  /** Sends what was logged after `after` and goes live. */
  function goLive(after: number) {
    if (!attached || attached.live) return;
    attached.live = true;
    for (const frame of log) if (frame.seq > after) deliver(frame.text);
  }

  function onAttachedMessage(socket: WebSocket, binding: RuntimeBinding, message: Json) {
    const method = message.method;
    if (method === "$/mzx/resume") {
      if (attached?.live) attached.live = false;
      goLive(Number((message.params as Json | undefined)?.last_seq ?? 0));
      answer(socket, message.id, { result: { nativeSessionId: agent.sessionIds.at(-1), attachmentRole: "controller", presence: snapshot(binding).presence } });
      return;
    }
    if (method === "$/mzx/resync") {
      answer(socket, message.id, { result: {} });
      deliver(JSON.stringify({ jsonrpc: "2.0", method: "$/mzx/resync", params: { snapshot: snapshot(binding) }, seq: head }));
      return;
    }
    if (method === "$/mzx/prompt_queue/withdraw") {
      const actionId = (message.params as Json | undefined)?.actionId;
      if (queue.some((entry) => entry.actionId === actionId && entry.state === "queued")) {
        queue = queue.map((entry) => (entry.actionId === actionId ? { ...entry, state: "withdrawn" } : entry));
        reportQueue();
      }
      return;
    }
    if (attached?.socket === socket) goLive(attached.authHead);
    if (onPlatformMessage(socket, message)) return;
    if (method === "session/new" || method === "session/load") sessionRequests.add(JSON.stringify(message.id));
    if (method === "session/prompt") {
      const prompt = ((message.params ?? {}) as Json).prompt;
      const text = Array.isArray(prompt) ? prompt.map((block) => String((block as Json).text ?? "")).join("") : "";
      turns.set(JSON.stringify(message.id), { prompt: text, reply: "", blocks: [] });
      clientPrompts.add(JSON.stringify(message.id));
      activityChanged();
    }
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
      if (loseNext && binding && attached?.socket === socket) {
        loseNext = false;
        drops += 1;
        socket.terminate();
        return;
      }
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
          attached = { socket, binding, live: false, authHead: head };
          if (previous && previous.socket !== socket) previous.socket.close(4409, "replaced by a newer attach");
        }
        return;
      }
      if (!message) return;
      if (!("method" in message)) answered(message);
      // Answers to the sandbox's own requests stay here; the agent never asked them.
      if (!("method" in message) && ownRequests.delete(JSON.stringify(message.id))) return;
      onAttachedMessage(socket, binding, message);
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
      drops += 1;
      if (code === undefined) socket.terminate();
      else socket.close(code, reason);
    },
    delayNextFrame: (ms) => sender.delayNext(ms),
    dropAfterFrames(count) {
      dropCountdown = count;
    },
    loseNextFromClient() {
      loseNext = true;
    },
    get dropArmed() {
      return dropCountdown !== undefined;
    },
    get drops() {
      return drops;
    },
    refuseNextUpgrade: (status) => endpoint.refuseNextUpgrade(status),
    refuseUpgrades: (status) => endpoint.refuseUpgrades(status),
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
      asked.clear();
      sessionActive = false;
      attached?.socket.terminate();
    },
    sendRaw(data) {
      const socket = attached?.socket ?? latest;
      if (socket) sendTo(socket, data);
    },
    emit(method, params, id) {
      if (id !== undefined) ownRequests.add(JSON.stringify(id));
      sequenced({ jsonrpc: "2.0", ...(id !== undefined ? { id } : {}), method, params });
    },
    submitAction(prompt) {
      const sessionId = agent.sessionIds.at(-1);
      const entry: QueuedPrompt = {
        actionId: prompt.actionId,
        text: prompt.text,
        state: "queued",
        ...(prompt.authorUserId ? { authorUserId: prompt.authorUserId } : {}),
      };
      if (prompt.kind === "interrupt") {
        queue = [entry, ...queue];
        if (turns.size > 0) agent.finishTurn("cancelled");
        else deliverNext();
        return turns.size > 0 && queue.some((e) => e.actionId === prompt.actionId && e.state === "queued") ? "queued" : "delivered";
      }
      if (sessionId && sessionActive && turns.size === 0 && !queue.some((e) => e.state === "queued")) {
        startTurn(prompt, sessionId);
        return "delivered";
      }
      queue = [...queue, entry];
      reportQueue();
      return "queued";
    },
    async startSession() {
      const ask = (method: string, params: Json) =>
        new Promise<Json>((resolve) => {
          const id = `sandbox-${method}-${(promptRequests += 1)}`;
          runtimeRequests.set(JSON.stringify(id), resolve);
          if (method === "session/new") sessionRequests.add(JSON.stringify(id));
          void agent.input.write({ jsonrpc: "2.0", id, method, params } as never);
        });
      await ask("initialize", { protocolVersion: 1, clientCapabilities: {} });
      const answer = await ask("session/new", { cwd: "/workspace", mcpServers: [] });
      if (answer.error) throw new Error(`the agent refused a session: ${JSON.stringify(answer.error)}`);
    },
    get promptQueue() {
      return queue;
    },
    finishedTurns,
    setMidTurnDelivery(value) {
      midTurnDelivery = value;
    },
    completeTurnsBy(mode) {
      turnCompletion = mode;
    },
    reportPresence(on) {
      reportsPresence = on;
    },
    get planMode() {
      return planMode;
    },
    get effort() {
      return effort;
    },
    get activity(): RuntimeActivity {
      const methods = [...asked.values()].map((request) => request.method);
      const waiting = methods.includes("session/request_permission") ? "acp" : methods.includes("$/mzx/ask_user") ? "ask_user" : "";
      return { heartbeat: turns.size > 0 ? "running" : "ready", waiting };
    },
    onActivity(listener) {
      activityListeners.add(listener);
      return () => activityListeners.delete(listener);
    },
    async close() {
      if (closed) return;
      closed = true;
      agent.close();
      await endpoint.close();
    },
  };
}
