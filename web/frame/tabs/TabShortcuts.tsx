import { useQueries, useQueryClient } from "@tanstack/react-query";
import { useEffect, useMemo, useRef } from "react";
import { useLocation, useNavigate } from "react-router";

import { useBackend } from "../../auth/AppProvider.tsx";
import { QueryKeys } from "../../api/facade/query-keys.ts";
import type { RunModel } from "../../api/models/page-records.ts";
import { useKeyboardShortcuts, type ShortcutEntry } from "../../ui/index.ts";
import { closeActiveTab, openNewTab, type ProjectList } from "./tab-actions.ts";
import {
  TAB_SHORTCUTS,
  createCommandGate,
  isNotFoundFailure,
  isTerminalRunStatus,
  type TabCommand,
} from "./tab-commands.ts";
import { activeTab, currentPlace, currentUrl } from "./tab-model.ts";
import { canonicalUrl } from "./tab-place.ts";
import { useTabState, useTabStore } from "./use-tabs.ts";

export const RUN_REFRESH_MS = 10_000;

/** The window events of the menu and the commands they run. */
export const TAB_WINDOW_EVENTS = { "mzx:new-tab": "new", "mzx:close-tab": "close", "mzx:reopen-tab": "reopen" } as const;

export interface TabShortcutsProps {
  /** The project list once it has loaded; undefined while it loads or when it failed. */
  readonly projects: ProjectList;
}

/** Keeps the router and the tabs in step, keeps session tabs fresh, and answers the tab commands. */
export function TabShortcuts({ projects }: TabShortcutsProps) {
  const store = useTabStore();
  const state = useTabState();
  const backend = useBackend();
  const queryClient = useQueryClient();
  const location = useLocation();
  const navigate = useNavigate();

  // Router → tabs, except for the navigation made here to follow the active tab.
  const followed = useRef<string | null>(null);
  const firstLocation = useRef(true);
  const routerPath = location.pathname + location.search;
  useEffect(() => {
    if (firstLocation.current) {
      firstLocation.current = false;
      return;
    }
    if (followed.current !== null && canonicalUrl(routerPath) === followed.current) {
      followed.current = null;
      return;
    }
    store.visit(routerPath);
  }, [routerPath, store]);

  // Tabs → router.
  const active = activeTab(state);
  const activeUrl = active ? currentUrl(active) : null;
  const latestPath = useRef(routerPath);
  latestPath.current = routerPath;
  useEffect(() => {
    if (activeUrl === null || canonicalUrl(latestPath.current) === activeUrl) return;
    followed.current = activeUrl;
    void navigate(activeUrl, { replace: true });
  }, [active?.id, activeUrl, navigate]);

  // Run freshness for every session tab of a known project.
  const projectById = useMemo(() => new Map((projects ?? []).map((project) => [project.id, project])), [projects]);
  const sessionTabs = state.tabs.flatMap((tab) => {
    const place = currentPlace(tab);
    const project = place?.kind === "session" ? projectById.get(place.projectId) : undefined;
    return place?.kind === "session" && project ? [{ tab, sessionId: place.sessionId, project }] : [];
  });
  const runs = useQueries({
    queries: sessionTabs.map(({ sessionId, project }) => ({
      queryKey: QueryKeys.run(sessionId),
      queryFn: () => backend.getRun(project, sessionId),
      refetchInterval: (query: { state: { data: RunModel | null | undefined } }) => {
        const run = query.state.data;
        return run === null || isTerminalRunStatus(run?.status) ? false : RUN_REFRESH_MS;
      },
      retry: (failures: number, failure: unknown) => failures < 1 && !isNotFoundFailure(failure),
    })),
  });

  // Dead tabs: projects gone from the list, and restored tabs whose run is reported missing.
  const startingTabs = useRef<Map<string, string> | null>(null);
  startingTabs.current ??= new Map(state.tabs.map((tab) => [tab.id, currentUrl(tab)]));
  const outcomes = runs.map((run) => `${run.status}:${run.data === null}:${run.fetchStatus}`).join(",");
  useEffect(() => {
    if (!projects) return;
    const fallbackFor = (projectId: string | undefined) =>
      projectId !== undefined && projectById.has(projectId) ? projectId : projects[0]?.id;
    for (const tab of store.get().tabs) {
      const projectId = currentPlace(tab)?.projectId;
      if (projectId !== undefined && !projectById.has(projectId)) store.drop(tab.id, fallbackFor(undefined));
    }
    const starting = startingTabs.current!;
    sessionTabs.forEach(({ tab, project }, index) => {
      if (!starting.has(tab.id)) return;
      if (starting.get(tab.id) !== currentUrl(tab)) {
        starting.delete(tab.id);
        return;
      }
      const run = runs[index];
      if (!run || run.fetchStatus === "fetching" || run.status === "pending") return;
      starting.delete(tab.id);
      const missing = run.status === "success" ? run.data === null : isNotFoundFailure(run.error);
      if (missing) store.drop(tab.id, fallbackFor(project.id));
    });
    // `outcomes` stands for the run results read here.
  }, [projects, projectById, outcomes, state, store]);

  // Commands: new, close and reopen once per press, however many ways the press arrives.
  const gate = useRef(createCommandGate());
  const latestProjects = useRef(projects);
  latestProjects.current = projects;
  const run = useRef((command: TabCommand) => {
    const projectList = latestProjects.current;
    switch (command) {
      case "new":
        if (gate.current(command)) openNewTab(store, queryClient, projectList);
        return;
      case "close":
        if (gate.current(command)) closeActiveTab(store, projectList);
        return;
      case "reopen":
        if (gate.current(command)) store.reopen();
        return;
      case "next":
        return store.cycle(1);
      case "previous":
        return store.cycle(-1);
      default:
        return store.select(Number(command.slice("select-".length)));
    }
  });
  const entries = useMemo<ShortcutEntry[]>(
    () => TAB_SHORTCUTS.map(({ command, spec }) => ({ spec, handler: () => run.current(command) })),
    [],
  );
  useKeyboardShortcuts(entries);
  useEffect(() => {
    const listeners = Object.entries(TAB_WINDOW_EVENTS).map(([name, command]) => {
      const listener = () => run.current(command);
      window.addEventListener(name, listener);
      return () => window.removeEventListener(name, listener);
    });
    return () => listeners.forEach((stop) => stop());
  }, []);

  return null;
}
