// What the chat-thread runtime is fed: the rows on screen plus the live turn, never the whole
// history, so the runtime's own pass over its messages stays small in long sessions. The rows
// themselves draw from our records.

/** The live turn: from the last user message to the end. */
export function liveTurnStart<T>(items: readonly T[], isUser: (item: T) => boolean): number {
  for (let index = items.length - 1; index >= 0; index -= 1) if (isUser(items[index]!)) return index;
  return 0;
}

export interface RuntimeWindowOptions<T> {
  readonly idOf: (item: T) => string;
  readonly isUser: (item: T) => boolean;
}

/** A window function that answers the same array while its members are unchanged. */
export function createRuntimeWindow<T>(options: RuntimeWindowOptions<T>): (items: readonly T[], renderedIds: ReadonlySet<string>) => readonly T[] {
  let last: readonly T[] = [];
  return (items, renderedIds) => {
    const start = liveTurnStart(items, options.isUser);
    const next: T[] = [];
    for (let index = 0; index < start; index += 1) {
      const item = items[index]!;
      if (renderedIds.has(options.idOf(item))) next.push(item);
    }
    for (let index = start; index < items.length; index += 1) next.push(items[index]!);
    if (next.length === last.length && next.every((item, index) => item === last[index])) return last;
    last = next;
    return next;
  };
}
