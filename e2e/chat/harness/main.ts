// A test-only page that attaches the real chat client through the stand-ins, driven by the
// end-to-end tests through `window.chatHarness`.
import { AcpAttachClient } from "../../../web/console/chat/acp-attach-client.ts";
import { createAttachSessionApi } from "../../../web/console/chat/attach-session-api.ts";
import type { AttachStatus } from "../../../web/console/chat/attach-status.ts";
import type { MessageDeltaEvent, PermissionOutcome, PermissionRequestEvent } from "../../../web/console/chat/acp-events.ts";
import type { JsonRpcId } from "../../../web/console/chat/acp-frame.ts";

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
