// Scripts ThreadService's GetThreadMessages with the turns a sandbox stand-in finished: a user
// message and the agent's reply for each, as the control plane stores them.
import { MessageAuthor, StopReason, ThreadService } from "../../web/api/gen/mirtolex/thread/v1/thread_pb";
import type { FinishedTurn } from "../sandbox/chat-sandbox";
import type { ControlPlane } from "./control-plane";

export interface TurnSource {
  readonly finishedTurns: readonly FinishedTurn[];
}

const STOP_REASONS: Readonly<Record<string, StopReason>> = {
  end_turn: StopReason.END_TURN,
  max_tokens: StopReason.MAX_TOKENS,
  max_turn_requests: StopReason.MAX_TURN_REQUESTS,
  refusal: StopReason.REFUSAL,
  cancelled: StopReason.CANCELLED,
};

export function scriptThreadHistory(plane: ControlPlane, options: { readonly turns: TurnSource; readonly runId: string; readonly threadId: string }): void {
  plane.handle(ThreadService, {
    getThreadMessages: () => ({
      messages: options.turns.finishedTurns.flatMap((turn, index) => [
        {
          id: `msg_${index}_user`,
          threadId: options.threadId,
          runId: options.runId,
          author: MessageAuthor.USER,
          blocks: [{ block: { case: "text" as const, value: { text: turn.prompt } } }],
        },
        {
          id: `msg_${index}_agent`,
          threadId: options.threadId,
          runId: options.runId,
          author: MessageAuthor.AGENT,
          blocks: [{ block: { case: "text" as const, value: { text: turn.reply } } }],
          stopReason: STOP_REASONS[turn.stopReason] ?? StopReason.UNSPECIFIED,
        },
      ]),
    }),
  });
}
