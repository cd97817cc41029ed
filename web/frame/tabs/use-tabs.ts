import { createContext, useContext, useSyncExternalStore } from "react";
import { useLocation } from "react-router";

import { activeTab, currentUrl, EMPTY_TAB_STATE, type Tab, type TabState } from "./tab-model.ts";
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

/** The active tab while the router shows its address, else undefined. */
export function useShownActiveTab(): Tab | undefined {
  const tab = activeTab(useTabState());
  const location = useLocation();
  return tab && currentUrl(tab) === location.pathname + location.search ? tab : undefined;
}
