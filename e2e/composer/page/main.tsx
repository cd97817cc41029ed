// A test-only page: the session dock over the real session controller, attached through the
// control-plane and sandbox stand-ins; driven by the end-to-end tests through `window.composerPage`.
import { createRoot, type Root } from "react-dom/client";

import "../../../web/styles.css";
import { RunActionKind, RunService } from "../../../web/api/gen/mirtolex/run/v1/run_pb";
import { toRunActionModel } from "../../../web/api/models/api-model-mapper.ts";
import { createClientBundle } from "../../../web/api/transport/client-bundle.ts";
import { createAttachSessionApi } from "../../../web/console/chat/attach-session-api.ts";
import { CopyButton } from "../../../web/console/composer/copy-button.tsx";
import { messageTextBlocks } from "../../../web/console/composer/prompt-history.ts";
import { SessionDock } from "../../../web/console/composer/session-dock.tsx";
import { SessionController } from "../../../web/console/session/session-controller.ts";
import { startBenchScenario, type BenchResult, type BenchScenario } from "./bench.tsx";

export interface PageConfig {
  readonly baseUrl: string;
  readonly runId: string;
  readonly copyText?: string;
}

let root: Root | null = null;
let controller: SessionController | null = null;

function mount(config: PageConfig): void {
  unmount();
  const runs = createClientBundle({ runs: RunService }, { origin: config.baseUrl, fetch: (input, init) => fetch(input, init) }).runs;
  controller = new SessionController({
    runId: config.runId,
    threadId: "",
    attachSessions: createAttachSessionApi({ baseUrl: config.baseUrl }),
    me: "user-1",
    submitPrompt: async (args) => {
      try {
        const { action } = await runs.submitRunAction({
          runId: args.runId ?? config.runId,
          threadId: args.threadId ?? "",
          clientActionId: args.clientActionId,
          prompt: args.prompt,
          kind:
            args.kind === "steer"
              ? RunActionKind.STEER_PROMPT
              : args.kind === "interrupt" || args.interruptActiveTurn
                ? RunActionKind.INTERRUPT_THEN_PROMPT
                : RunActionKind.PROMPT,
        });
        if (!action) return { status: "error", error: "no action" };
        const model = toRunActionModel(action);
        return { status: "ok", action: { id: model.id, status: model.status } };
      } catch (failure) {
        return { status: "error", error: failure instanceof Error ? failure.message : "failed" };
      }
    },
    recordPermissionDecision: async () => ({ status: "ok" }),
    fetchRunStatus: async () => ({ status: "running" }),
    initialRunStatus: "running",
    texts: { refusedPromptNote: () => "", sessionNoticeText: () => "" },
  });
  const element = document.getElementById("root") as HTMLElement;
  root = createRoot(element);
  root.render(
    <main className="mx-auto flex max-w-2xl flex-col gap-4 p-4">
      <p data-copy-source="">{config.copyText ?? ""}</p>
      <CopyButton value={config.copyText ?? ""} />
      <SessionDock chat={controller} projectId="p1" runId={config.runId} me="user-1" />
    </main>,
  );
}

function unmount(): void {
  root?.unmount();
  root = null;
  controller?.dispose();
  controller = null;
}

let scenario: BenchScenario | null = null;

const page = {
  mount,
  async startBench(messages: number) {
    scenario?.stop();
    scenario = await startBenchScenario(messages);
  },
  stopBench(): BenchResult {
    const result = scenario?.stop() ?? { samples: [], transcriptMessages: 0, typed: 0 };
    scenario = null;
    return result;
  },
  unmount,
  phase: () => controller?.getSnapshot().status.phase ?? "none",
  turnActive: () => controller?.getSnapshot().turnActive ?? false,
  /** The user's prompts as the transcript holds them, which prompt history recalls. */
  userPrompts: () =>
    (controller?.getSnapshot().state.transcript.messages ?? []).filter((message) => message.author === "user").map(messageTextBlocks),
};

(window as unknown as { composerPage: typeof page }).composerPage = page;
const initial = new URLSearchParams(location.search);
if (initial.get("baseUrl")) mount({ baseUrl: initial.get("baseUrl") as string, runId: initial.get("runId") ?? "run_1", copyText: initial.get("copy") ?? "" });
