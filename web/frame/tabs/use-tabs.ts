import { createContext, useContext, useSyncExternalStore } from "react";

import { EMPTY_TAB_STATE, type TabState } from "./tab-model.ts";
import { tabStore, type TabStore } from "./tab-store.ts";

/** The page's tab store unless a test provides its own. */
export const TabStoreContext = createContext<TabStore>(tabStore);

export function useTabStore(): TabStore {
  return useContext(TabStoreContext);
}

export function useTabState(): TabState {
  const store = useTabStore();
  return useSyncExternalStore(store.subscribe, store.get, () => EMPTY_TAB_STATE);
}
