// A test-only page that attaches the real chat client through the stand-ins, driven by the
// end-to-end tests through `window.chatHarness`.
import { AcpAttachClient } from "../../../web/console/chat/acp-attach-client.ts";
import { createAttachSessionApi } from "../../../web/console/chat/attach-session-api.ts";
import type { AttachStatus } from "../../../web/console/chat/attach-status.ts";
import type { MessageDeltaEvent, PermissionOutcome, PermissionRequestEvent } from "../../../web/console/chat/acp-events.ts";
import type { JsonRpcId } from "../../../web/console/chat/acp-frame.ts";
import { createClient } from "@connectrpc/connect";
import { createConnectTransport } from "@connectrpc/connect-web";
import { RunActionKind, RunService } from "../../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { ThreadService } from "../../../web/api/gen/mirtolex/thread/v1/thread_pb.ts";
import { toRunActionModel } from "../../../web/api/models/api-model-mapper.ts";
import { toStoredTranscript } from "../../../web/api/models/stored-thread-messages.ts";
import type { SessionConnectionOptions } from "../../../web/console/session/session-connection.ts";
import { SessionController } from "../../../web/console/session/session-controller.ts";
import { createThreadPipeline } from "../../../web/console/transcript/thread-pipeline.ts";
import type { TranscriptMessage } from "../../../web/console/transcript/transcript-message.ts";

interface HarnessConfig {
  readonly baseUrl: string;
  readonly runId: string;
  readonly allowInsecureLocalhost: boolean;
}

const statuses: AttachStatus[] = [];
const sequences: number[] = [];
const nativeSessionIds: string[] = [];
const deltas: MessageDeltaEvent[] = [];
const permissions: PermissionRequestEvent[] = [];
const turnEnds: string[] = [];
let client: AcpAttachClient | null = null;

const harness = {
  statuses,
  sequences,
  nativeSessionIds,
  deltas,
  permissions,
  turnEnds,
  attach(config: HarnessConfig) {
    client?.dispose();
    statuses.length = sequences.length = nativeSessionIds.length = deltas.length = permissions.length = turnEnds.length = 0;
    client = new AcpAttachClient({
      runId: config.runId,
      threadMode: "new",
      attachSessions: createAttachSessionApi({ baseUrl: config.baseUrl }),
      allowInsecureLocalhost: config.allowInsecureLocalhost,
      reconnectBaseMs: 100,
      reconnectMaxMs: 200,
      callbacks: {
        onStatus: (status) => {
          statuses.push(status);
          const element = document.getElementById("status");
          if (element) element.textContent = status.message;
        },
        onSequence: (seq) => sequences.push(seq),
        onBinding: (binding) => nativeSessionIds.push(binding.nativeSessionId),
        onMessageDelta: (delta) => deltas.push(delta),
        onPermissionRequest: (request) => permissions.push(request),
        onTurnEnded: (stopReason) => turnEnds.push(stopReason),
      },
    });
    client.start();
  },
  messages: () => statuses.map((status) => status.message),
  sendPrompt: (text: string) => client?.sendPrompt(text) ?? false,
  respondPermission: (requestId: JsonRpcId, outcome: PermissionOutcome) => client?.respondPermission(requestId, outcome) ?? false,
  dispose() {
    client?.dispose();
    client = null;
  },
};

(window as unknown as { chatHarness: typeof harness }).chatHarness = harness;

// The session controller over the same stand-ins, with the run actions and the stored thread
// reached through Connect clients of our own schema.
const sessionOptions: SessionConnectionOptions[] = [];
let session: SessionController | null = null;
let storedThread: readonly TranscriptMessage[] = [];
const pipeline = createThreadPipeline();

const sessionHarness = {
  options: sessionOptions,
  /** `allowInsecureLocalhost` for a page not served over http (the shell's own scheme); else the controller decides. */
  async open(config: { readonly baseUrl: string; readonly runId: string; readonly threadId: string; readonly allowInsecureLocalhost?: boolean }) {
    session?.dispose();
    const transport = createConnectTransport({ baseUrl: config.baseUrl, useBinaryFormat: false });
    const runs = createClient(RunService, transport);
    const threads = createClient(ThreadService, transport);
    storedThread = toStoredTranscript((await threads.getThreadMessages({ threadId: config.threadId, pageSize: 100 })).messages);
    session = new SessionController({
      runId: config.runId,
      threadId: "",
      attachSessions: createAttachSessionApi({ baseUrl: config.baseUrl }),
      // The controller itself allows plain ws for a page served over plain http from loopback.
      createConnection: (options) => {
        sessionOptions.push(options);
        return new AcpAttachClient({ ...options, ...(config.allowInsecureLocalhost ? { allowInsecureLocalhost: true } : {}), reconnectBaseMs: 100, reconnectMaxMs: 200 });
      },
      submitPrompt: async (args) => {
        const { action } = await runs.submitRunAction({ runId: args.runId, clientActionId: args.clientActionId, prompt: args.prompt, kind: RunActionKind.PROMPT });
        if (!action) return { status: "error", error: "no action" };
        return { status: "ok", action: toRunActionModel(action) };
      },
      recordPermissionDecision: async () => ({}),
      fetchRunStatus: async () => ({ status: "running" }),
      initialRunStatus: "running",
      agentHarness: "claude-code",
    });
  },
  phase: () => session?.getSnapshot().status.phase ?? "none",
  send(text: string) {
    void session?.sendDurable(text, false).catch(() => {});
  },
  /** The user texts the thread view shows: stored thread and live transcript reconciled. */
  shownUserTexts(): string[] {
    const snapshot = session?.getSnapshot();
    if (!snapshot) return [];
    const { shown } = pipeline({
      history: storedThread,
      live: snapshot.state.transcript.messages,
      state: snapshot.state,
      turnActive: snapshot.turnActive,
      lastStopReason: snapshot.state.lastStopReason,
      harness: "claude-code",
    });
    return shown.filter((message) => message.author === "user").map((message) => message.blocks.map((block) => (block.kind === "text" ? block.text : "")).join(""));
  },
  outbox: (runId: string) => sessionStorage.getItem(`mzx.outbox.v1.${runId}`),
};

(window as unknown as { sessionHarness: typeof sessionHarness }).sessionHarness = sessionHarness;
