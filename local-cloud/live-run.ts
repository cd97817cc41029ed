// One live run's sandbox: the chat channel in front of the demo agent, a terminal channel whose
// shells open in the run's workspace, both behind the sandbox's public host, and the runtime's
// heartbeats.
import { behindPublicHost } from "../e2e/session/tls-front.ts";
import { USER_EMAIL, USER_ID } from "../e2e/sidebar/sidebar-world.ts";
import type { RunAttachRoute } from "../testing/control-plane/index.ts";
import { startChatSandbox, type ChatSandbox, type RuntimeActivity } from "../testing/sandbox/chat-sandbox.ts";
import { startTerminalSandbox, type TerminalSandbox } from "../testing/sandbox/terminal-sandbox.ts";
import { demoAgent } from "./demo-agent.ts";
import type { Workspace } from "./workspace.ts";

export interface LiveRunOptions {
  readonly runId: string;
  readonly threadId: string;
  readonly workspace: Workspace;
  /** The sandbox's public host that attach URLs name. */
  readonly publicHost: string;
  readonly wordPauseMs: number;
  /** Set in the shells' environment on top of their own. */
  readonly shellEnv: Record<string, string>;
  /** The model and effort the session was started with, when the launch chose them. */
  readonly model?: string;
  readonly effort?: string;
}

export interface LiveRun {
  readonly runId: string;
  readonly chat: ChatSandbox;
  readonly terminal: TerminalSandbox;
  readonly route: RunAttachRoute;
  readonly activity: RuntimeActivity;
  /** The loopback ports of its two channels. */
  readonly ports: { readonly chat: number; readonly terminal: number };
  close(): Promise<void>;
}

export async function startLiveRun(options: LiveRunOptions): Promise<LiveRun> {
  const chat = await startChatSandbox({ loadSession: false, agent: demoAgent(options), attachedUser: { userId: USER_ID, email: USER_EMAIL } });
  const terminal = await startTerminalSandbox({ cwd: options.workspace.folder, env: { ...options.shellEnv, PS1: "sandbox:\\w$ " } });
  await chat.startSession();
  return {
    runId: options.runId,
    chat,
    terminal,
    route: {
      sandbox: behindPublicHost(chat, options.publicHost),
      terminal: behindPublicHost(terminal, options.publicHost),
      runtimeId: `rt_${options.runId}`,
      threadId: options.threadId,
    },
    get activity() {
      return chat.activity;
    },
    ports: { chat: Number(new URL(chat.origin).port), terminal: Number(new URL(terminal.origin).port) },
    async close() {
      await Promise.all([chat.close(), terminal.close()]);
    },
  };
}
