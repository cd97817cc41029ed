import { createTailwindMerge, getDefaultConfig } from "tailwind-merge";

import { checkGroupTable } from "./group-table-check";

export type ClassValue =
  | string
  | number
  | bigint
  | boolean
  | null
  | undefined
  | ClassDictionary
  | readonly ClassValue[];
export type ClassDictionary = Record<string, unknown>;

const maxDistinctClasses = 2_097_152;
const filterSlots = 16_384;
const cacheGeneration = 8_192;
const combinationsPerFirst = 256;
const missesBeforeBypass = 16;
const bypassCalls = 1_024;
const memoRenewal = 1_000;

// Conflict resolution follows the default Tailwind group tables; the kit's layers above it skip
// the work for strings it has seen and for repeated argument combinations.
// The table is checked once as the module loads, so a broken one fails at start, not mid-render.
const groupTable = { ...getDefaultConfig(), cacheSize: 0 };
checkGroupTable(groupTable);
const resolve = createTailwindMerge(() => groupTable);

function appendClasses(value: ClassValue, out: string[]): void {
  if (!value) return;
  if (typeof value === "string") {
    out.push(value);
  } else if (typeof value === "number" || typeof value === "bigint") {
    out.push(String(value));
  } else if (Array.isArray(value)) {
    for (const item of value as readonly ClassValue[]) appendClasses(item, out);
  } else if (typeof value === "object") {
    for (const key in value as ClassDictionary) {
      if ((value as ClassDictionary)[key]) out.push(key);
    }
  }
}

/** Joins class inputs the clsx way (falsy parts skipped, arrays flattened, object keys by value). */
export function joinClasses(...inputs: ClassValue[]): string {
  const parts: string[] = [];
  for (const input of inputs) appendClasses(input, parts);
  return parts.join(" ");
}

function checkDistinctCount(joined: string): void {
  // Only a huge input can exceed the limit; count distinct names only then.
  if (joined.length < maxDistinctClasses) return;
  const seen = new Set<string>();
  for (const name of joined.split(/\s+/)) {
    if (name) seen.add(name);
    if (seen.size > maxDistinctClasses) throw new Error("cn: too many distinct classes in one merge");
  }
}

function hashString(text: string): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193);
  }
  return hash >>> 0;
}

/** Cache of merged strings: admitted on the second sighting, renewed generation by generation. */
class MergeCache {
  private readonly seenOnce = new Uint32Array(filterSlots);
  private current = new Map<string, string>();
  private previous = new Map<string, string>();

  merge(joined: string): string {
    const hit = this.current.get(joined);
    if (hit !== undefined) return hit;
    const old = this.previous.get(joined);
    if (old !== undefined) {
      this.store(joined, old);
      return old;
    }
    checkDistinctCount(joined);
    const merged = resolve(joined);
    const hash = hashString(joined);
    const slot = hash % filterSlots;
    // Zero marks an empty slot, so a zero hash is stored as one.
    const mark = hash || 1;
    if (this.seenOnce[slot] === mark) this.store(joined, merged);
    else this.seenOnce[slot] = mark;
    return merged;
  }

  private store(joined: string, merged: string): void {
    if (this.current.size >= cacheGeneration) {
      this.previous = this.current;
      this.current = new Map();
    }
    this.current.set(joined, merged);
  }
}

/** Results for one first argument, keyed argument by argument (no key strings are built). */
interface MemoNode {
  result?: string;
  next?: Map<string, MemoNode>;
}

interface FirstArgumentMemo {
  root: MemoNode;
  size: number;
  misses: number;
  bypassLeft: number;
}

const mergeCache = new MergeCache();
let memo = new Map<string, FirstArgumentMemo>();
let memoEntries = 0;

// Falsy arguments share one key; non-string arguments are not remembered.
const falsyKey = "\u0000";

function restAreKeys(inputs: ClassValue[]): boolean {
  for (let i = 1; i < inputs.length; i++) {
    const input = inputs[i];
    if (input && typeof input !== "string") return false;
  }
  return true;
}

function mergeViaMemo(first: string, inputs: ClassValue[]): string {
  if (!restAreKeys(inputs)) return mergeCache.merge(joinClasses(...inputs));
  let entry = memo.get(first);
  if (!entry) {
    entry = { root: {}, size: 0, misses: 0, bypassLeft: 0 };
    memo.set(first, entry);
  }
  if (entry.bypassLeft > 0) {
    entry.bypassLeft--;
    return mergeCache.merge(joinClasses(...inputs));
  }
  let node = entry.root;
  for (let i = 1; i < inputs.length; i++) {
    const key = (inputs[i] as string | undefined) || falsyKey;
    let child = node.next?.get(key);
    if (!child) {
      child = {};
      (node.next ??= new Map()).set(key, child);
    }
    node = child;
  }
  if (node.result !== undefined) return node.result;
  const merged = mergeCache.merge(joinClasses(...inputs));
  if (++entry.misses > missesBeforeBypass && entry.size >= combinationsPerFirst) {
    entry.misses = 0;
    entry.bypassLeft = bypassCalls;
  }
  if (entry.size < combinationsPerFirst) {
    node.result = merged;
    entry.size++;
    if (++memoEntries > memoRenewal) {
      memo = new Map();
      memoEntries = 0;
    }
  }
  return merged;
}

/** Joins class inputs and resolves Tailwind conflicts: of classes setting the same style, the last wins. */
export function cn(...inputs: ClassValue[]): string {
  const first = inputs[0];
  if (inputs.length === 1 && typeof first === "string") return first ? mergeCache.merge(first) : "";
  if (inputs.length > 1 && typeof first === "string") return mergeViaMemo(first, inputs);
  return mergeCache.merge(joinClasses(...inputs));
}
