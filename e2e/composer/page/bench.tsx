// Keystroke-to-paint in the dock while a transcript of n messages streams, flushed every 50 ms.
import { createRoot } from "react-dom/client";

import { SessionDock } from "../../../web/console/composer/session-dock.tsx";
import { SessionController } from "../../../web/console/session/session-controller.ts";
import { FakeSessionConnection } from "../../../web/console/session/test-support/fake-session-connection.ts";

export interface BenchScenario {
  readonly messages: number;
  readonly stop: () => BenchResult;
  readonly samples: number[];
}

export interface BenchResult {
  readonly samples: number[];
  /** What the transcript held and what the box took, to show the run measured what it says. */
  readonly transcriptMessages: number;
  readonly typed: number;
}

/** Mounts a dock over a controller holding `messages` messages, with a reply streaming into it. */
export async function startBenchScenario(messages: number): Promise<BenchScenario> {
  let connection: FakeSessionConnection | null = null;
  const controller = new SessionController({
    runId: `bench-${messages}`,
    threadId: "",
    attachSessions: {} as never,
    createConnection: (options) => (connection = new FakeSessionConnection(options)),
    me: "me",
    submitPrompt: async () => ({ status: "ok", action: { id: "a", status: "delivered" } }),
    recordPermissionDecision: async () => ({ status: "ok" }),
    fetchRunStatus: async () => ({ status: "running" }),
    initialRunStatus: "running",
    texts: { refusedPromptNote: () => "", sessionNoticeText: () => "" },
  });
  const live = connection as unknown as FakeSessionConnection;
  live.phase("ready");
  for (let index = 0; index < messages / 2; index += 1) {
    live.callbacks.onMessageDelta?.({ role: "user", text: `question ${index}`, authorUserId: "me", messageId: `u${index}` });
    live.callbacks.onMessageDelta?.({ role: "assistant", text: `answer ${index} `.repeat(20), messageId: `a${index}` });
  }
  await new Promise((done) => setTimeout(done, 120));
  const element = document.createElement("div");
  document.body.append(element);
  const root = createRoot(element);
  root.render(<SessionDock chat={controller} projectId="p" runId={`bench-${messages}`} me="me" />);
  await new Promise((done) => setTimeout(done, 100));
  // A reply streams in: one delta every 50 ms, which the controller folds in per flush.
  let chunk = 0;
  const streaming = setInterval(() => live.callbacks.onMessageDelta?.({ role: "assistant", text: ` chunk ${(chunk += 1)}`, messageId: "streaming" }), 50);
  const samples: number[] = [];
  const box = element.querySelector("textarea") as HTMLTextAreaElement;
  box.addEventListener(
    "keydown",
    (event) => {
      const started = event.timeStamp;
      // After the next frame is produced: the frame callback, then a task after it.
      requestAnimationFrame(() => setTimeout(() => samples.push(performance.now() - started), 0));
    },
    { capture: true },
  );
  box.focus();
  return {
    messages,
    samples,
    stop: () => {
      clearInterval(streaming);
      const result = { samples, transcriptMessages: controller.getSnapshot().state.transcript.messages.length, typed: box.value.length };
      root.unmount();
      element.remove();
      controller.dispose();
      return result;
    },
  };
}
