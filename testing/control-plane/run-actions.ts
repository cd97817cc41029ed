// Scripts RunService's SubmitRunAction in front of a sandbox stand-in: each client action id is
// acted on once, prompts go to the runtime (delivered when it is idle, else queued there), and
// answers can be scripted to fail, to leave delivery unknown, to throw or to hang.
import { Code, ConnectError } from "@connectrpc/connect";

import { RunActionKind, RunActionStatus, RunService } from "../../web/api/gen/mirtolex/run/v1/run_pb";
import type { ActionPrompt } from "../sandbox/chat-sandbox";
import type { ControlPlane } from "./control-plane";

/** What takes a run action's prompt: the chat sandbox stand-in. */
export interface PromptRuntime {
  submitAction(prompt: ActionPrompt): "delivered" | "queued";
}

export type ScriptedAnswer = "delivery_unknown" | "failed" | "throw" | "hang";

export interface SubmittedRunAction {
  readonly id: string;
  readonly clientActionId: string;
  readonly runId: string;
  readonly threadId: string;
  readonly kind: ActionPrompt["kind"];
  readonly prompt: string;
  readonly status: RunActionStatus;
}

export interface RunActionScript {
  /** The next `times` new actions are answered this way. */
  answerNext(answer: ScriptedAnswer, times?: number): void;
  /** Answers every hanging call as it would have been answered. */
  releaseHanging(): void;
  /** Each action once, by arrival. */
  readonly actions: readonly SubmittedRunAction[];
  /** Every SubmitRunAction call, repeats included. */
  readonly submits: number;
}

const KINDS: Readonly<Record<number, ActionPrompt["kind"]>> = {
  [RunActionKind.PROMPT]: "prompt",
  [RunActionKind.UNSPECIFIED]: "prompt",
  [RunActionKind.INTERRUPT_THEN_PROMPT]: "interrupt",
  [RunActionKind.STEER_PROMPT]: "steer",
};

/** The runtime that takes the prompts, or each run's own (a run without one refuses them). */
export type PromptRuntimes = PromptRuntime | ((runId: string) => PromptRuntime | undefined);

export function scriptRunActions(plane: ControlPlane, options: { readonly runtime: PromptRuntimes; readonly authorUserId?: string }): RunActionScript {
  const actions = new Map<string, SubmittedRunAction>();
  const answers: ScriptedAnswer[] = [];
  const hanging: (() => void)[] = [];
  let submits = 0;

  const wire = (action: SubmittedRunAction) => ({
    action: {
      id: action.id,
      clientActionId: action.clientActionId,
      runId: action.runId,
      threadId: action.threadId,
      kind: action.kind === "interrupt" ? RunActionKind.INTERRUPT_THEN_PROMPT : action.kind === "steer" ? RunActionKind.STEER_PROMPT : RunActionKind.PROMPT,
      status: action.status,
      failureReason: action.status === RunActionStatus.FAILED ? "The runtime refused this prompt." : "",
    },
  });

  plane.handle(RunService, {
    submitRunAction: async (request) => {
      submits += 1;
      if (request.clientActionId === "" || request.prompt === "") throw new ConnectError("client action id and prompt are required", Code.InvalidArgument);
      // A repeat of an action already taken answers as the first did and acts no further.
      const known = actions.get(request.clientActionId);
      if (known) return wire(known);
      const answer = answers.shift();
      if (answer === "throw") throw new ConnectError("scripted failure", Code.Unavailable);
      const runtime = typeof options.runtime === "function" ? options.runtime(request.runId) : options.runtime;
      if (!runtime) throw new ConnectError("the run has no runtime to take the prompt", Code.FailedPrecondition);
      const kind = KINDS[request.kind] ?? "prompt";
      const id = `act_${String(actions.size + 1).padStart(4, "0")}`;
      let status = RunActionStatus.FAILED;
      if (answer !== "failed") {
        const placed = runtime.submitAction({
          actionId: id,
          text: request.prompt,
          kind,
          ...(options.authorUserId ? { authorUserId: options.authorUserId } : {}),
        });
        status = answer === "delivery_unknown" ? RunActionStatus.DELIVERY_UNKNOWN : placed === "delivered" ? RunActionStatus.DELIVERED : RunActionStatus.PENDING;
      }
      const action: SubmittedRunAction = { id, clientActionId: request.clientActionId, runId: request.runId, threadId: request.threadId, kind, prompt: request.prompt, status };
      actions.set(request.clientActionId, action);
      if (answer === "hang") await new Promise<void>((resolve) => hanging.push(resolve));
      return wire(action);
    },
  });

  return {
    answerNext(answer, times = 1) {
      for (let i = 0; i < times; i += 1) answers.push(answer);
    },
    releaseHanging() {
      for (const release of hanging.splice(0)) release();
    },
    get actions() {
      return [...actions.values()];
    },
    get submits() {
      return submits;
    },
  };
}
