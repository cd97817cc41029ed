// One run against the control-plane and sandbox stand-ins over real sockets, and pages that open
// a controller on it: the attach client as the connection, the facade's run actions, the stored
// thread through the facade.
import { WebSocket } from "ws";

import { scriptAttachSessions } from "../../../../testing/control-plane/attach-sessions";
import { scriptRunActions, type RunActionScript } from "../../../../testing/control-plane/run-actions";
import { scriptThreadHistory } from "../../../../testing/control-plane/thread-history";
import { startChatSandbox, type ChatSandbox } from "../../../../testing/sandbox/chat-sandbox";
import type { SandboxAgentScript } from "../../../../testing/sandbox/sandbox-agent";
import { createRunActions } from "../../../api/actions/run-actions.ts";
import { REGIONAL_PROJECT, type FacadeStandIns } from "../../../api/test-support/facade-stand-ins.ts";
import type { Timers } from "../../../api/transport/timers.ts";
import { AcpAttachClient } from "../../chat/acp-attach-client.ts";
import type { AttachSocket } from "../../chat/acp-client-options.ts";
import { createAttachSessionApi } from "../../chat/attach-session-api.ts";
import type { StorageArea } from "../../projects/browser-store.ts";
import type { TranscriptMessage } from "../../transcript/transcript-message.ts";
import type { SessionConnectionOptions } from "../session-connection.ts";
import { SessionController } from "../session-controller.ts";
import { FakeWindow } from "./fake-window.ts";

export const RUN_ID = "run_1";
export const THREAD_ID = "th_1";

export interface StandInPage {
  readonly controller: SessionController;
  readonly options: SessionConnectionOptions[];
  /** The stored thread as this page loaded it. */
  readonly history: readonly TranscriptMessage[];
}

export interface StandInRun {
  readonly sandbox: ChatSandbox;
  readonly actions: RunActionScript;
  open(storage: StorageArea): Promise<StandInPage>;
  storedThread(): Promise<TranscriptMessage[]>;
}

export interface StandInRunOptions {
  readonly agent?: SandboxAgentScript;
  /** Every timer of the page runs this many times faster. */
  readonly timeScale?: number;
  /** How many reconnects in a row the client tries before it gives up. */
  readonly maxReconnectAttempts?: number;
  /** The wait before a reconnect (100 ms unless given), so a test can hold the channel down. */
  readonly reconnectDelayMs?: number;
}

export function scaledTimers(scale: number): Timers {
  return {
    setTimeout: (callback, ms) => setTimeout(callback, Math.ceil(ms / scale)),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  };
}

/** Opens a run on the stand-ins; `pages` collects every controller for disposal. */
export async function startStandInRun(standIns: FacadeStandIns, pages: SessionController[], options: StandInRunOptions = {}): Promise<StandInRun> {
  const sandbox = await startChatSandbox({ loadSession: true, ...(options.agent ? { agent: options.agent } : {}) });
  const plane = standIns.planes.region;
  scriptAttachSessions(plane, { sandbox, threadId: THREAD_ID });
  scriptThreadHistory(plane, { turns: sandbox, runId: RUN_ID, threadId: THREAD_ID });
  const actions = scriptRunActions(plane, { runtime: sandbox });
  const run = { id: RUN_ID, regionCode: "in", version: "1", status: "running" as const, failureReason: "", desiredState: "running" as const, sandboxId: "sbx_1" };
  const facade = standIns.facade();
  const runActions = createRunActions({ api: facade, operations: standIns.operations, queries: { invalidateQueries: async () => {} }, project: REGIONAL_PROJECT, run });
  const scale = options.timeScale ?? 1;
  const timers = scale === 1 ? undefined : scaledTimers(scale);
  const storedThread = () => facade.listThreadMessages(REGIONAL_PROJECT, THREAD_ID);
  const open = async (storage: StorageArea): Promise<StandInPage> => {
    const history = await storedThread();
    const connectionOptions: SessionConnectionOptions[] = [];
    const controller = new SessionController(
      {
        runId: RUN_ID,
        threadId: "",
        attachSessions: createAttachSessionApi({ fetch: standIns.fetch, baseUrl: plane.origin }),
        createConnection: (given) => {
          connectionOptions.push(given);
          return new AcpAttachClient({
            ...given,
            allowInsecureLocalhost: true,
            webSocketFactory: (url, subprotocol) => {
              const socket = new WebSocket(url, subprotocol);
              // Closing a socket that is still connecting reports an error the client no longer listens for.
              socket.on("error", () => {});
              return socket as unknown as AttachSocket;
            },
            reconnectBaseMs: options.reconnectDelayMs ?? 100,
            reconnectMaxMs: Math.max(200, options.reconnectDelayMs ?? 0),
            ...(timers ? { scheduler: timers } : {}),
            ...(options.maxReconnectAttempts ? { maxReconnectAttempts: options.maxReconnectAttempts } : {}),
          });
        },
        me: "user-1",
        submitPrompt: runActions.submitPrompt,
        recordPermissionDecision: runActions.recordPermissionDecision,
        fetchRunStatus: async () => ({ status: "running" }),
        initialRunStatus: "running",
        agentHarness: "claude-code",
      },
      { storage, events: new FakeWindow(), isOnline: () => true, ...(timers ? { timers } : {}) },
    );
    pages.push(controller);
    return { controller, options: connectionOptions, history };
  };
  return { sandbox, actions, open, storedThread };
}
