// A list mapped item by item where the next list mostly differs from the last at its tail, as a
// streaming flush does: the unchanged prefix keeps its outputs, so only the tail is mapped again.

/** Appends the outputs of one item (none, one or several). */
export type Expand<I, O> = (item: I, index: number, out: O[]) => void;

/** Maps a list; outputs of items before `reusableBefore` may come from the last call. */
export type PrefixMap<I, O> = (items: readonly I[], expand: Expand<I, O>, reusableBefore?: number) => readonly O[];

export function firstDifference<T>(a: readonly T[], b: readonly T[]): number {
  const shorter = Math.min(a.length, b.length);
  for (let index = 0; index < shorter; index += 1) if (a[index] !== b[index]) return index;
  return shorter;
}

function sameFrom<T>(a: readonly T[], b: readonly T[], from: number): boolean {
  if (a.length !== b.length) return false;
  for (let index = from; index < a.length; index += 1) if (a[index] !== b[index]) return false;
  return true;
}

/** One mapping per caller; answers the same array while every output is the same object. */
export function createPrefixMap<I, O>(): PrefixMap<I, O> {
  let lastItems: readonly I[] = [];
  let lastOut: readonly O[] = [];
  // The output length after each item of `lastItems`.
  const ends: number[] = [];
  return (items, expand, reusableBefore = Infinity) => {
    if (items === lastItems && reusableBefore >= items.length) return lastOut;
    const from = Math.min(firstDifference(items, lastItems), reusableBefore);
    const start = from > 0 ? ends[from - 1]! : 0;
    const out = lastOut.slice(0, start);
    ends.length = from;
    for (let index = from; index < items.length; index += 1) {
      expand(items[index]!, index, out);
      ends.push(out.length);
    }
    lastItems = items;
    if (!sameFrom(out, lastOut, start)) lastOut = out;
    return lastOut;
  };
}

/**
 * Folds a list from the left, keeping the state after each item: the next list is folded again
 * only from its first changed item. States are kept, so `step` should share what it can.
 */
export function createPrefixFold<I, S>(initial: S, step: (state: S, item: I) => S): (items: readonly I[]) => S {
  let lastItems: readonly I[] = [];
  const states: S[] = [];
  return (items) => {
    const from = items === lastItems ? items.length : firstDifference(items, lastItems);
    states.length = from;
    let state = from > 0 ? states[from - 1]! : initial;
    for (let index = from; index < items.length; index += 1) {
      state = step(state, items[index]!);
      states.push(state);
    }
    lastItems = items;
    return state;
  };
}
