// A real ACP agent on the SDK's agent side, run in-process over a pair of message streams.
// Tests script its session set-up, its turns and its configuration answers.
import * as acp from "@agentclientprotocol/sdk";

type Json = Record<string, unknown>;

/** One prompt turn as the agent sees it; `client` calls the console's side. */
export interface AgentTurn {
  readonly sessionId: string;
  readonly text: string;
  readonly meta: Json | undefined;
  readonly client: acp.AgentContext;
  readonly signal: AbortSignal;
}

export interface SandboxAgentScript {
  /** Fields added to the "session/new" answer: `modes`, `models`, `configOptions`, … */
  readonly session?: (sessionId: string) => Json;
  /** Runs once a new session's answer is on its way, to tell the client more (its commands, …). */
  readonly opened?: (sessionId: string, client: acp.AgentContext) => void;
  /** Plays a prompt turn; the default echoes the text as one chunk. */
  readonly prompt?: (turn: AgentTurn) => Promise<acp.PromptResponse>;
  /** Answers "session/set_config_option"; absent, the method is not offered. */
  readonly setConfigOption?: (params: Json) => Json;
  /** Answers "session/set_mode"; absent, the method is not offered. */
  readonly setMode?: (params: Json) => Json;
  /** Hears "session/cancel" for a session. */
  readonly cancel?: (sessionId: string) => void;
}

export interface SandboxAgentOptions {
  /** Whether the agent advertises and answers "session/load". */
  readonly loadSession: boolean;
  readonly script?: SandboxAgentScript;
}

export interface SandboxAgent {
  /** Messages for the agent, as the attach endpoint forwards them. */
  readonly input: WritableStreamDefaultWriter<acp.AnyMessage>;
  /** Everything the agent sends, in order. */
  readonly output: ReadableStreamDefaultReader<acp.AnyMessage>;
  readonly sessionIds: readonly string[];
  /** Every prompt the agent was given, in order. */
  readonly prompts: readonly { readonly sessionId: string; readonly text: string }[];
  /** Prompts from now on keep their turn open until `finishTurn`. */
  holdTurns(hold: boolean): void;
  /** Ends the oldest held turn. */
  finishTurn(stopReason?: "end_turn" | "cancelled"): void;
  readonly heldTurns: number;
  /** Streams `count` message chunks into a session, as a long reply would. */
  streamChunks(sessionId: string, count: number, text?: string): Promise<void>;
  /** Sends one session update outside a turn. */
  update(sessionId: string, update: Json): Promise<void>;
  /** Asks the client for a permission; resolves with its answer. */
  requestPermission(sessionId: string, title: string, extra?: Json): Promise<unknown>;
  /** Sends any request to the client; resolves with its result, rejects with its error. */
  request(method: string, params: unknown, signal?: AbortSignal): Promise<unknown>;
  close(): void;
}

export function echoTurn(turn: AgentTurn): Promise<acp.PromptResponse> {
  return turn.client
    .notify(acp.methods.client.session.update, {
      sessionId: turn.sessionId,
      update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: `echo: ${turn.text}` } },
    })
    .then(() => ({ stopReason: "end_turn" as const }));
}

export function startSandboxAgent(options: SandboxAgentOptions): SandboxAgent {
  const toAgent = new TransformStream<acp.AnyMessage, acp.AnyMessage>();
  const fromAgent = new TransformStream<acp.AnyMessage, acp.AnyMessage>();
  const sessions = new Map<string, string[]>();
  const prompts: { sessionId: string; text: string }[] = [];
  const held: ((stopReason: "end_turn" | "cancelled") => void)[] = [];
  let holding = false;
  const script = options.script ?? {};
  // "session/cancel" ends a session's running turn: its signal aborts and the script stops there.
  const cancels = new Map<string, AbortController>();

  const app = acp
    .agent({ name: "sandbox-agent" })
    .onRequest(acp.methods.agent.initialize, () => ({
      protocolVersion: acp.PROTOCOL_VERSION,
      agentCapabilities: { loadSession: options.loadSession },
    }))
    .onRequest(acp.methods.agent.session.new, ({ client }) => {
      const sessionId = `sess-${sessions.size + 1}`;
      sessions.set(sessionId, []);
      // After the answer, which the client needs before it hears of the session.
      if (script.opened) setTimeout(() => script.opened?.(sessionId, client), 0);
      return { sessionId, ...script.session?.(sessionId) } as acp.NewSessionResponse;
    })
    .onRequest(acp.methods.agent.session.prompt, async ({ params, client, signal }) => {
      const text = params.prompt.map((block) => (block.type === "text" ? block.text : "")).join("");
      sessions.get(params.sessionId)?.push(text);
      prompts.push({ sessionId: params.sessionId, text });
      const cancel = new AbortController();
      cancels.set(params.sessionId, cancel);
      const turnSignal = AbortSignal.any([signal, cancel.signal]);
      const turn = { sessionId: params.sessionId, text, meta: (params._meta ?? undefined) as Json | undefined, client, signal: turnSignal };
      const played = await (script.prompt ?? echoTurn)(turn).finally(() => {
        if (cancels.get(params.sessionId) === cancel) cancels.delete(params.sessionId);
      });
      // A held turn keeps its answer until the test finishes it.
      if (!holding) return played;
      return { ...played, stopReason: await new Promise<"end_turn" | "cancelled">((resolve) => held.push(resolve)) };
    });
  app.onNotification(acp.methods.agent.session.cancel, ({ params }) => {
    script.cancel?.(params.sessionId);
    cancels.get(params.sessionId)?.abort();
  });
  if (options.loadSession) {
    app.onRequest(acp.methods.agent.session.load, async ({ params, client }) => {
      const history = sessions.get(params.sessionId);
      if (!history) throw acp.RequestError.invalidParams({ sessionId: params.sessionId }, "unknown session");
      // Loading replays the conversation before it answers.
      for (const text of history) {
        await client.notify(acp.methods.client.session.update, {
          sessionId: params.sessionId,
          update: { sessionUpdate: "user_message_chunk", content: { type: "text", text } },
        });
      }
      return {};
    });
  }
  if (script.setConfigOption) {
    const answer = script.setConfigOption;
    app.onRequest(acp.methods.agent.session.setConfigOption, ({ params }) => answer(params as unknown as Json) as acp.SetSessionConfigOptionResponse);
  }
  if (script.setMode) {
    const answer = script.setMode;
    app.onRequest(acp.methods.agent.session.setMode, ({ params }) => answer(params as unknown as Json) as acp.SetSessionModeResponse);
  }

  const connection = app.connect({ writable: fromAgent.writable, readable: toAgent.readable });

  const update = (sessionId: string, body: Json) =>
    connection.client.notify(acp.methods.client.session.update, { sessionId, update: body } as unknown as acp.SessionNotification);

  return {
    input: toAgent.writable.getWriter(),
    output: fromAgent.readable.getReader(),
    get sessionIds() {
      return [...sessions.keys()];
    },
    prompts,
    holdTurns(hold) {
      holding = hold;
    },
    finishTurn(stopReason = "end_turn") {
      held.shift()?.(stopReason);
    },
    get heldTurns() {
      return held.length;
    },
    async streamChunks(sessionId, count, text = "chunk") {
      for (let i = 0; i < count; i += 1) {
        await update(sessionId, { sessionUpdate: "agent_message_chunk", content: { type: "text", text: `${text} ${i}` } });
      }
    },
    update,
    requestPermission(sessionId, title, extra = {}) {
      return connection.client.request(acp.methods.client.session.requestPermission, {
        sessionId,
        toolCall: { toolCallId: `call-${title}`, title },
        options: [
          { optionId: "allow", name: "Allow", kind: "allow_once" },
          { optionId: "reject", name: "Reject", kind: "reject_once" },
        ],
        ...extra,
      } as acp.RequestPermissionRequest);
    },
    request(method, params, signal) {
      return connection.client.request(method, params, signal ? { cancellationSignal: signal } : undefined);
    },
    close() {
      connection.close();
    },
  };
}
