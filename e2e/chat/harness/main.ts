// A test-only page that attaches the real chat client through the stand-ins, driven by the
// end-to-end tests through `window.chatHarness`.
import { AcpAttachClient } from "../../../web/console/chat/acp-attach-client.ts";
import { createAttachSessionApi } from "../../../web/console/chat/attach-session-api.ts";
import type { AttachStatus } from "../../../web/console/chat/attach-status.ts";

interface HarnessConfig {
  readonly baseUrl: string;
  readonly runId: string;
  readonly allowInsecureLocalhost: boolean;
}

const statuses: AttachStatus[] = [];
const sequences: number[] = [];
const nativeSessionIds: string[] = [];
let client: AcpAttachClient | null = null;

const harness = {
  statuses,
  sequences,
  nativeSessionIds,
  attach(config: HarnessConfig) {
    client?.dispose();
    statuses.length = sequences.length = nativeSessionIds.length = 0;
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
      },
    });
    client.start();
  },
  messages: () => statuses.map((status) => status.message),
  dispose() {
    client?.dispose();
    client = null;
  },
};

(window as unknown as { chatHarness: typeof harness }).chatHarness = harness;
