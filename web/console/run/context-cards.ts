// Which context cards are open, remembered per card id across views and restarts.
import { isRecord, pageStorage, parseJson, readStored, writeStored, type StorageArea } from "../projects/browser-store.ts";

export const CONTEXT_CARDS_KEY = "mirtolex.console.context-cards.v1";

/** Booleans only; anything else reads as empty. */
export function readContextCards(storage: StorageArea | null = pageStorage()): Record<string, boolean> {
  const raw = parseJson(readStored(storage, CONTEXT_CARDS_KEY));
  if (!isRecord(raw)) return {};
  return Object.fromEntries(Object.entries(raw).filter((entry): entry is [string, boolean] => typeof entry[1] === "boolean"));
}

/** Cards are open unless closed before. */
export function contextCardOpen(id: string, storage: StorageArea | null = pageStorage()): boolean {
  return readContextCards(storage)[id] ?? true;
}

/** Merges into the freshly read object, so another view's cards are kept. */
export function storeContextCard(id: string, open: boolean, storage: StorageArea | null = pageStorage()): void {
  writeStored(storage, CONTEXT_CARDS_KEY, JSON.stringify({ ...readContextCards(storage), [id]: open }));
}
