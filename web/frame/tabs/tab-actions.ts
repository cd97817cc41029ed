// The tab commands as the strip and the shortcuts run them, against a store and the query cache.

import type { QueryClient } from "@tanstack/react-query";

import { QueryKeys } from "../../api/facade/query-keys.ts";
import type { RunModel } from "../../api/models/page-records.ts";
import { currentProjectId, newTabTarget } from "./tab-commands.ts";
import { activeTab } from "./tab-model.ts";
import { parsePlace } from "./tab-place.ts";
import type { TabStore } from "./tab-store.ts";

export type ProjectList = readonly { readonly id: string; readonly regionCode: string }[] | undefined;

export function openNewTab(store: TabStore, queryClient: QueryClient, projects: ProjectList): void {
  const state = store.get();
  const target = newTabTarget(
    state,
    (sessionId) => queryClient.getQueryData<RunModel | null>(QueryKeys.run(sessionId)) ?? undefined,
    currentProjectId(state, projects),
  );
  if (target) store.newComposer(target.projectId, target.extras);
}

export function closeActiveTab(store: TabStore, projects: ProjectList): void {
  const state = store.get();
  const active = activeTab(state);
  if (active) store.close(active.id, currentProjectId(state, projects));
}

/** Opens a tab place in a tab (activating the tab that shows it); false for a path that is none. */
export function openPlaceInTab(store: TabStore, path: string): boolean {
  if (parsePlace(path) === null) return false;
  store.open(path);
  return true;
}
