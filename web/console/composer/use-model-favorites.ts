import { useSyncExternalStore } from "react";

import { ModelFavoritesStore } from "./model-favorites.ts";

let shared: ModelFavoritesStore | null = null;

/** One store for the page, so every picker shows the same favourites. */
export function sharedFavoritesStore(): ModelFavoritesStore {
  shared ??= new ModelFavoritesStore();
  return shared;
}

export function useModelFavorites(store: ModelFavoritesStore = sharedFavoritesStore()): [readonly string[], (key: string) => void] {
  const list = useSyncExternalStore(store.subscribe, store.list, store.list);
  return [list, store.toggle];
}
