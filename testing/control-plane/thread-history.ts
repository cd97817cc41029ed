// Scripts ThreadService's GetThreadMessages with the turns a sandbox stand-in finished: a user
// message and the agent's reply for each, as the control plane stores them (text, thoughts, tool
// calls and the plan, in the order the agent sent them).
import {
  MessageAuthor,
  PlanEntryPriority,
  PlanEntryStatus,
  StopReason,
  ThreadService,
  ToolCallStatus,
  ToolKind,
} from "../../web/api/gen/mirtolex/thread/v1/thread_pb";
import type { FinishedTurn, TurnBlock } from "../sandbox/chat-sandbox";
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

const TOOL_STATUSES: Readonly<Record<string, ToolCallStatus>> = {
  pending: ToolCallStatus.PENDING,
  in_progress: ToolCallStatus.IN_PROGRESS,
  completed: ToolCallStatus.COMPLETED,
  failed: ToolCallStatus.FAILED,
};

const TOOL_KINDS: Readonly<Record<string, ToolKind>> = {
  read: ToolKind.READ,
  edit: ToolKind.EDIT,
  search: ToolKind.SEARCH,
  execute: ToolKind.EXECUTE,
  fetch: ToolKind.FETCH,
};

const PRIORITIES: Readonly<Record<string, PlanEntryPriority>> = { high: PlanEntryPriority.HIGH, medium: PlanEntryPriority.MEDIUM, low: PlanEntryPriority.LOW };
const ENTRY_STATUSES: Readonly<Record<string, PlanEntryStatus>> = {
  pending: PlanEntryStatus.PENDING,
  in_progress: PlanEntryStatus.IN_PROGRESS,
  completed: PlanEntryStatus.COMPLETED,
};

function storedBlock(block: TurnBlock) {
  switch (block.kind) {
    case "text":
      return { block: { case: "text" as const, value: { text: block.text } } };
    case "thought":
      return { block: { case: "thought" as const, value: { text: block.text } } };
    case "tool":
      return {
        block: {
          case: "toolCall" as const,
          value: {
            toolCallId: block.toolCallId,
            title: block.title,
            kind: TOOL_KINDS[block.toolKind] ?? ToolKind.OTHER,
            status: TOOL_STATUSES[block.status] ?? ToolCallStatus.UNSPECIFIED,
          },
        },
      };
    case "plan":
      return {
        block: {
          case: "plan" as const,
          value: {
            entries: block.entries.map((entry) => ({
              content: entry.content,
              priority: PRIORITIES[entry.priority] ?? PlanEntryPriority.UNSPECIFIED,
              status: ENTRY_STATUSES[entry.status] ?? PlanEntryStatus.UNSPECIFIED,
            })),
          },
        },
      };
  }
}

export interface StoredThreadSource {
  readonly turns: TurnSource;
  readonly runId: string;
  readonly threadId: string;
}

/** The thread's messages as the control plane stores them: the user's prompt and the agent's reply per turn. */
export function storedThreadMessages({ turns, runId, threadId }: StoredThreadSource) {
  return turns.finishedTurns.flatMap((turn, index) => [
    {
      id: `msg_${index}_user`,
      threadId,
      runId,
      author: MessageAuthor.USER,
      blocks: [{ block: { case: "text" as const, value: { text: turn.prompt } } }],
    },
    {
      id: `msg_${index}_agent`,
      threadId,
      runId,
      author: MessageAuthor.AGENT,
      blocks: (turn.blocks.length > 0 ? turn.blocks : [{ kind: "text" as const, text: turn.reply }]).map(storedBlock),
      stopReason: STOP_REASONS[turn.stopReason] ?? StopReason.UNSPECIFIED,
    },
  ]);
}

/**
 * One page of a stored thread, as a server answers a list: at most `pageSize` messages (all of
 * them for 0) from the offset its page token names, and the token of the next page while any
 * remain.
 */
export function threadPage<T>(messages: readonly T[], request: { readonly pageSize: number; readonly pageToken: string }): { messages: T[]; nextPageToken: string } {
  const start = request.pageToken === "" ? 0 : Number(request.pageToken);
  const end = request.pageSize > 0 ? start + request.pageSize : messages.length;
  return { messages: messages.slice(start, end), nextPageToken: end < messages.length ? String(end) : "" };
}

export function scriptThreadHistory(plane: ControlPlane, options: StoredThreadSource): void {
  plane.handle(ThreadService, { getThreadMessages: (request) => threadPage(storedThreadMessages(options), request) });
}

/** Several stored threads at once, each answered by its thread id; any other id has no messages. */
export function scriptThreadHistories(plane: ControlPlane, threads: readonly StoredThreadSource[]): void {
  const byId = new Map(threads.map((thread) => [thread.threadId, thread]));
  // Made once per thread and length: a long thread is read in many pages, and a live one grows.
  const made = new Map<StoredThreadSource, { turns: number; messages: ReturnType<typeof storedThreadMessages> }>();
  const stored = (thread: StoredThreadSource) => {
    const turns = thread.turns.finishedTurns.length;
    const kept = made.get(thread);
    if (kept?.turns === turns) return kept.messages;
    const messages = storedThreadMessages(thread);
    made.set(thread, { turns, messages });
    return messages;
  };
  plane.handle(ThreadService, {
    getThreadMessages: (request) => {
      const thread = byId.get(request.threadId);
      return threadPage(thread ? stored(thread) : [], request);
    },
  });
}
