// The chat-thread library's message queue as the controller drives it: told busy and idle with
// the turn, paused by a stop, drained when the server starts queueing prompts itself.

export interface QueuedItem {
  readonly id: string;
}

export interface QueuePlacement {
  readonly lane?: "queue" | "steer";
  readonly insertAfter?: string | null;
  readonly insertBefore?: string | null;
}

export interface ComposerQueueAdapter {
  readonly items: readonly QueuedItem[];
  readonly steerItems: readonly QueuedItem[];
  move(queueItemId: string, placement: QueuePlacement): void;
}

/** What the controller needs of the library's queue controller. */
export interface ComposerQueue {
  readonly adapter: ComposerQueueAdapter;
  notifyBusy(): void;
  notifyIdle(): void;
  notifyCancelled(): void;
}

/** A message as the library hands it over: its text parts are the prompt. */
export interface QueuedMessage {
  readonly content: readonly { readonly type: string; readonly text?: string }[];
}

export function messageText(message: QueuedMessage): string {
  return message.content
    .filter((part) => part.type === "text" && typeof part.text === "string")
    .map((part) => part.text)
    .join("\n");
}

export function queuedCount(queue: ComposerQueue): number {
  return queue.adapter.items.length + queue.adapter.steerItems.length;
}

/** The placement that moves an item one step within its lane, or none at an end. */
export function stepPlacement(adapter: ComposerQueueAdapter, id: string, direction: "earlier" | "later"): QueuePlacement | undefined {
  for (const lane of ["queue", "steer"] as const) {
    const items = lane === "queue" ? adapter.items : adapter.steerItems;
    const index = items.findIndex((item) => item.id === id);
    if (index < 0) continue;
    const neighbour = items[direction === "earlier" ? index - 1 : index + 1];
    if (!neighbour) return undefined;
    return direction === "earlier" ? { lane, insertBefore: neighbour.id } : { lane, insertAfter: neighbour.id };
  }
  return undefined;
}
