import type { AcpClientState } from "./acp-state.ts";
import { isObject } from "./json-values.ts";

/** Structural equality of JSON-like values. */
export function sameValue(left: unknown, right: unknown): boolean {
  if (Object.is(left, right)) return true;
  if (Array.isArray(left)) {
    return Array.isArray(right) && left.length === right.length && left.every((item, index) => sameValue(item, right[index]));
  }
  if (!isObject(left) || !isObject(right) || Array.isArray(right)) return false;
  const keys = Object.keys(left);
  return keys.length === Object.keys(right).length && keys.every((key) => key in right && sameValue(left[key], right[key]));
}

/**
 * The state with the change applied; a key whose value reads the same keeps its old object, and
 * a change that alters nothing gives the very state it was given.
 */
export function mergeState(state: AcpClientState, change: Partial<AcpClientState>): AcpClientState {
  let next: Record<string, unknown> | null = null;
  for (const [key, value] of Object.entries(change)) {
    const before = (state as unknown as Record<string, unknown>)[key];
    // A key set later reads as null until it is: writing null there changes nothing.
    if ((value === undefined || value === null) && before === undefined) continue;
    if (sameValue(before, value)) continue;
    next ??= { ...state };
    next[key] = value;
  }
  return (next as AcpClientState | null) ?? state;
}
