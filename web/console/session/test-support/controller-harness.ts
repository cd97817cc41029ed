import type { SubmitPromptArgs } from "../../../api/actions/run-actions.ts";
import type { AttachSessionApi } from "../../chat/attach-session-api.ts";
import type { StorageArea } from "../../projects/browser-store.ts";
import type { SessionState } from "../../transcript/session-state.ts";
import { SessionController, type SessionControllerInputs, type SessionEnvironment, type SubmitPrompt } from "../session-controller.ts";
import { FakeSessionConnection } from "./fake-session-connection.ts";
import { FakeWindow } from "./fake-window.ts";
import { memoryArea } from "./storage-areas.ts";

export type SubmitAnswer = Awaited<ReturnType<SubmitPrompt>> | Error | "hang";

export interface ControllerHarness {
  controller: SessionController;
  connections: FakeSessionConnection[];
  readonly connection: FakeSessionConnection;
  submits: SubmitPromptArgs[];
  /** Answers for the next submits, in order; when empty each submit is delivered. */
  submitAnswers: SubmitAnswer[];
  records: unknown[];
  window: FakeWindow;
  storage: StorageArea;
  reloads: number;
}

let actionCounter = 0;

export function startController(
  inputs: Partial<SessionControllerInputs> = {},
  env: SessionEnvironment = {},
): ControllerHarness {
  const window = new FakeWindow();
  let uuid = 0;
  const harness = {
    connections: [],
    submits: [],
    submitAnswers: [],
    records: [],
    window,
    storage: env.storage ?? memoryArea(),
    reloads: 0,
    get connection(): FakeSessionConnection {
      const last = (this as { connections: FakeSessionConnection[] }).connections.at(-1);
      if (!last) throw new Error("no connection was made");
      return last;
    },
  } as unknown as ControllerHarness;
  harness.controller = new SessionController(
    {
      runId: "r1",
      threadId: "",
      attachSessions: {} as AttachSessionApi,
      createConnection: (options) => {
        const connection = new FakeSessionConnection(options);
        harness.connections.push(connection);
        return connection;
      },
      me: "me",
      submitPrompt: async (args) => {
        harness.submits.push(args);
        const answer = harness.submitAnswers.shift();
        if (answer === "hang") return new Promise(() => {});
        if (answer instanceof Error) throw answer;
        return answer ?? { status: "ok", action: { id: `act-${(actionCounter += 1)}`, status: "delivered" } };
      },
      recordPermissionDecision: async (args) => {
        harness.records.push(args);
        return { status: "ok" };
      },
      fetchRunStatus: async () => ({ status: "running" }),
      initialRunStatus: "running",
      texts: { refusedPromptNote: (prompt, message) => `refused:${prompt}:${message ?? ""}`, sessionNoticeText: (notice) => `notice:${notice.code}` },
      ...inputs,
    },
    {
      events: window,
      randomUUID: () => `uuid-${(uuid += 1)}`,
      isOnline: () => true,
      reload: () => void (harness.reloads += 1),
      location: { protocol: "https:", hostname: "console.test", pathname: "/projects/p1/runs/r1" },
      ...env,
      storage: harness.storage,
    },
  );
  return harness;
}

/** The texts of the live transcript's messages by one author. */
export function textsBy(state: SessionState, author: string): string[] {
  return state.transcript.messages
    .filter((message) => message.author === author)
    .map((message) => message.blocks.map((block) => (block.kind === "text" ? block.text : "")).join(""));
}

export function userTexts(state: SessionState): string[] {
  return textsBy(state, "user");
}
