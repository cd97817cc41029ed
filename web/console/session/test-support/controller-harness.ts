import type { SubmitPromptArgs } from "../../../api/actions/run-actions.ts";
import type { AttachSessionApi } from "../../chat/attach-session-api.ts";
import type { StorageArea } from "../../projects/browser-store.ts";
import { SessionController, type SessionControllerInputs, type SessionEnvironment, type SubmitPrompt } from "../session-controller.ts";
import { FakeSessionConnection } from "./fake-session-connection.ts";
import { FakeWindow } from "./fake-window.ts";
import { simpleTranscript, type SimpleState } from "./simple-transcript.ts";
import { memoryArea } from "./storage-areas.ts";

export type SubmitAnswer = Awaited<ReturnType<SubmitPrompt>> | Error | "hang";

export interface ControllerHarness {
  controller: SessionController<SimpleState>;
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
  inputs: Partial<SessionControllerInputs<SimpleState>> = {},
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
  harness.controller = new SessionController<SimpleState>(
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
      transcript: simpleTranscript,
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
