// A real ACP agent on the SDK's agent side, run in-process over a pair of message streams.
import * as acp from "@agentclientprotocol/sdk";

export interface SandboxAgentOptions {
  /** Whether the agent advertises and answers "session/load". */
  readonly loadSession: boolean;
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
  /** Asks the client for a permission; resolves with its answer. */
  requestPermission(sessionId: string, title: string): Promise<unknown>;
  close(): void;
}

export function startSandboxAgent(options: SandboxAgentOptions): SandboxAgent {
  const toAgent = new TransformStream<acp.AnyMessage, acp.AnyMessage>();
  const fromAgent = new TransformStream<acp.AnyMessage, acp.AnyMessage>();
  const sessions = new Map<string, string[]>();
  const prompts: { sessionId: string; text: string }[] = [];
  const held: ((stopReason: "end_turn" | "cancelled") => void)[] = [];
  let holding = false;

  const app = acp
    .agent({ name: "sandbox-agent" })
    .onRequest(acp.methods.agent.initialize, () => ({
      protocolVersion: acp.PROTOCOL_VERSION,
      agentCapabilities: { loadSession: options.loadSession },
    }))
    .onRequest(acp.methods.agent.session.new, () => {
      const sessionId = `sess-${sessions.size + 1}`;
      sessions.set(sessionId, []);
      return { sessionId };
    })
    .onRequest(acp.methods.agent.session.prompt, async ({ params, client }) => {
      const text = params.prompt.map((block) => (block.type === "text" ? block.text : "")).join("");
      sessions.get(params.sessionId)?.push(text);
      prompts.push({ sessionId: params.sessionId, text });
      await client.notify(acp.methods.client.session.update, {
        sessionId: params.sessionId,
        update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: `echo: ${text}` } },
      });
      const stopReason = holding ? await new Promise<"end_turn" | "cancelled">((resolve) => held.push(resolve)) : "end_turn";
      return { stopReason };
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

  const connection = app.connect({ writable: fromAgent.writable, readable: toAgent.readable });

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
        await connection.client.notify(acp.methods.client.session.update, {
          sessionId,
          update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: `${text} ${i}` } },
        });
      }
    },
    requestPermission(sessionId, title) {
      return connection.client.request(acp.methods.client.session.requestPermission, {
        sessionId,
        toolCall: { toolCallId: `call-${title}`, title },
        options: [
          { optionId: "allow", name: "Allow", kind: "allow_once" },
          { optionId: "reject", name: "Reject", kind: "reject_once" },
        ],
      });
    },
    close() {
      connection.close();
    },
  };
}
