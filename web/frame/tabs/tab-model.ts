// Browser-like tabs as pure functions over one immutable state. Every operation returns the very
// state it was given when nothing changes, so listeners and views can compare by identity.

import { canonicalUrl, composerUrl, parsePlace, type ComposerExtras, type TabPlace } from "./tab-place.ts";

export const HISTORY_LIMIT = 100;
export const CLOSED_LIMIT = 10;

export interface Tab {
  readonly id: string;
  /** Canonical URLs, oldest first. */
  readonly history: readonly string[];
  readonly index: number;
}

export interface ClosedTab extends Tab {
  /** Where the tab stood in the strip when it was closed. */
  readonly at: number;
}

export interface TabState {
  readonly tabs: readonly Tab[];
  /** Empty when no tab is active. */
  readonly activeId: string;
  readonly previousId: string;
  /** Newest first. */
  readonly closed: readonly ClosedTab[];
}

export const EMPTY_TAB_STATE: TabState = Object.freeze({ tabs: [], activeId: "", previousId: "", closed: [] });

export type Placement = "end" | "next";

export interface OpenOptions {
  readonly placement?: Placement;
  readonly activate?: boolean;
}

/** Makes the id of a tab the operation creates. */
export type NewTabId = () => string;

export function currentUrl(tab: Tab): string {
  return tab.history[tab.index] ?? "";
}

export function currentPlace(tab: Tab): TabPlace | null {
  return parsePlace(currentUrl(tab));
}

export function activeTab(state: TabState): Tab | undefined {
  return state.activeId === "" ? undefined : state.tabs.find((tab) => tab.id === state.activeId);
}

/** The first tab in strip order whose current place is this session. */
export function tabShowingSession(state: TabState, sessionId: string): Tab | undefined {
  return state.tabs.find((tab) => {
    const place = currentPlace(tab);
    return place?.kind === "session" && place.sessionId === sessionId;
  });
}

function projectOfUrl(url: string): string | undefined {
  return parsePlace(url)?.projectId;
}

function withTab(state: TabState, tab: Tab): TabState {
  return { ...state, tabs: state.tabs.map((each) => (each.id === tab.id ? tab : each)) };
}

function freshTab(id: string, url: string): Tab {
  return { id, history: [url], index: 0 };
}

export function activate(state: TabState, id: string): TabState {
  if (state.activeId === id || !state.tabs.some((tab) => tab.id === id)) return state;
  return { ...state, previousId: state.activeId, activeId: id };
}

export function push(tab: Tab, url: string): Tab {
  if (currentUrl(tab) === url) return tab;
  const history = [...tab.history.slice(0, tab.index + 1), url].slice(-HISTORY_LIMIT);
  return { ...tab, history, index: history.length - 1 };
}

function goTo(state: TabState, tab: Tab, url: string): TabState {
  let next = state;
  if (projectOfUrl(currentUrl(tab)) === projectOfUrl(url)) {
    const pushed = push(tab, url);
    if (pushed !== tab) next = withTab(state, pushed);
  }
  return activate(next, tab.id);
}

function sessionTabOf(state: TabState, url: string): Tab | undefined {
  const place = parsePlace(url);
  return place?.kind === "session" ? tabShowingSession(state, place.sessionId) : undefined;
}

/** The router moved to `url`. */
export function visit(state: TabState, url: string, newId: NewTabId): TabState {
  const canonical = canonicalUrl(url);
  if (canonical === null) return state;
  const active = activeTab(state);
  if (!active) {
    const shown = sessionTabOf(state, canonical);
    if (shown) return goTo(state, shown, canonical);
    const tab = freshTab(newId(), canonical);
    return { ...state, tabs: [...state.tabs, tab], activeId: tab.id, previousId: "" };
  }
  if (currentUrl(active) === canonical) return state;
  const shown = sessionTabOf(state, canonical);
  if (shown && shown.id !== active.id) return goTo(state, shown, canonical);
  return withTab(state, push(active, canonical));
}

export function open(state: TabState, url: string, options: OpenOptions, newId: NewTabId): TabState {
  const canonical = canonicalUrl(url);
  if (canonical === null) return state;
  const shown = sessionTabOf(state, canonical);
  if (shown) return goTo(state, shown, canonical);
  const tab = freshTab(newId(), canonical);
  const activeIndex = state.tabs.findIndex((each) => each.id === state.activeId);
  const at = options.placement === "next" && activeIndex !== -1 ? activeIndex + 1 : state.tabs.length;
  const tabs = [...state.tabs.slice(0, at), tab, ...state.tabs.slice(at)];
  const added = { ...state, tabs };
  return options.activate === false && activeIndex !== -1 ? added : activate(added, tab.id);
}

export function newComposer(state: TabState, projectId: string, extras: ComposerExtras, newId: NewTabId): TabState {
  return open(state, composerUrl(projectId, extras), { placement: "end" }, newId);
}

function remove(
  state: TabState,
  id: string,
  fallbackProject: string | undefined,
  preferPrevious: boolean,
  newId: NewTabId,
): TabState {
  const at = state.tabs.findIndex((tab) => tab.id === id);
  if (at === -1) return state;
  const tabs = state.tabs.filter((tab) => tab.id !== id);
  if (tabs.length === 0) {
    if (fallbackProject === undefined || fallbackProject === "") return { ...state, tabs, activeId: "", previousId: "" };
    const tab = freshTab(newId(), composerUrl(fallbackProject));
    return { ...state, tabs: [tab], activeId: tab.id, previousId: "" };
  }
  const exists = (candidate: string) => candidate !== "" && tabs.some((tab) => tab.id === candidate);
  let activeId = state.activeId;
  if (id === state.activeId) {
    activeId =
      preferPrevious && exists(state.previousId) ? state.previousId : (tabs[at] ?? tabs[tabs.length - 1]!).id;
  }
  const previousId = state.previousId !== activeId && exists(state.previousId) ? state.previousId : "";
  return { ...state, tabs, activeId, previousId };
}

/** Closes a tab by the user's hand: it can be reopened. */
export function close(state: TabState, id: string, fallbackProject: string | undefined, newId: NewTabId): TabState {
  const at = state.tabs.findIndex((tab) => tab.id === id);
  const tab = state.tabs[at];
  if (!tab) return state;
  const removed = remove(state, id, currentPlace(tab)?.projectId ?? fallbackProject, false, newId);
  return { ...removed, closed: [{ ...tab, at }, ...state.closed].slice(0, CLOSED_LIMIT) };
}

/** Removes a tab whose place is gone; it cannot be reopened. */
export function drop(state: TabState, id: string, fallbackProject: string | undefined, newId: NewTabId): TabState {
  return remove(state, id, fallbackProject, true, newId);
}

export function reopen(state: TabState): TabState {
  const [newest, ...rest] = state.closed;
  if (!newest) return state;
  const { at, ...tab } = newest;
  const place = currentPlace(tab);
  const shown = place?.kind === "session" ? tabShowingSession(state, place.sessionId) : undefined;
  if (shown) return activate({ ...state, closed: rest }, shown.id);
  const position = Math.min(at, state.tabs.length);
  const tabs = [...state.tabs.slice(0, position), tab, ...state.tabs.slice(position)];
  return activate({ ...state, tabs, closed: rest }, tab.id);
}

function step(state: TabState, delta: 1 | -1): TabState {
  const active = activeTab(state);
  if (!active) return state;
  const index = active.index + delta;
  const url = active.history[index];
  if (url === undefined) return state;
  const shown = sessionTabOf(state, url);
  if (shown && shown.id !== active.id) return activate(state, shown.id);
  return withTab(state, { ...active, index });
}

export function back(state: TabState): TabState {
  return step(state, -1);
}

export function forward(state: TabState): TabState {
  return step(state, 1);
}

export function cycle(state: TabState, delta: 1 | -1): TabState {
  const count = state.tabs.length;
  if (count < 2) return state;
  const from = state.tabs.findIndex((tab) => tab.id === state.activeId);
  const to = from === -1 ? (delta > 0 ? 0 : count - 1) : (from + delta + count) % count;
  return activate(state, state.tabs[to]!.id);
}

/** 1 to 8 pick that tab; 9 picks the last. */
export function select(state: TabState, n: number): TabState {
  const tab = n === 9 ? state.tabs[state.tabs.length - 1] : state.tabs[n - 1];
  return tab ? activate(state, tab.id) : state;
}

export function canGoBack(state: TabState): boolean {
  return (activeTab(state)?.index ?? 0) > 0;
}

export function canGoForward(state: TabState): boolean {
  const active = activeTab(state);
  return active !== undefined && active.index < active.history.length - 1;
}

/** What is written to browser storage: never `previousId` nor `closed`. */
export interface StoredTabs {
  readonly v: 1;
  readonly tabs: ReadonlyArray<{ readonly id: string; readonly history: readonly string[]; readonly index: number }>;
  readonly activeId: string;
}

export function toStored(state: TabState): StoredTabs {
  return {
    v: 1,
    tabs: state.tabs.map((tab) => ({ id: tab.id, history: tab.history, index: tab.index })),
    activeId: state.activeId,
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function loadTab(stored: unknown): Tab | null {
  if (!isRecord(stored) || typeof stored.id !== "string" || stored.id === "" || !Array.isArray(stored.history)) {
    return null;
  }
  const history: unknown[] = stored.history;
  const storedIndex = Number.isInteger(stored.index) ? (stored.index as number) : history.length - 1;
  let kept: Array<{ url: string; from: number }> = [];
  history.forEach((entry, from) => {
    const url = typeof entry === "string" ? canonicalUrl(entry) : null;
    if (url !== null) kept.push({ url, from });
  });
  kept = kept.slice(-HISTORY_LIMIT);
  if (kept.length === 0) return null;
  const index = kept.findLastIndex((entry) => entry.from <= storedIndex);
  return { id: stored.id, history: kept.map((entry) => entry.url), index: Math.max(index, 0) };
}

/** Reads the stored form tolerantly: whatever is valid loads, the rest is skipped. */
export function load(stored: unknown): TabState {
  if (!isRecord(stored) || stored.v !== 1 || !Array.isArray(stored.tabs)) return EMPTY_TAB_STATE;
  const tabs: Tab[] = [];
  const ids = new Set<string>();
  for (const candidate of stored.tabs as unknown[]) {
    if (isRecord(candidate) && typeof candidate.id === "string" && ids.has(candidate.id)) continue;
    const tab = loadTab(candidate);
    if (!tab) continue;
    const place = currentPlace(tab);
    if (place?.kind === "session" && tabShowingSession({ ...EMPTY_TAB_STATE, tabs }, place.sessionId)) continue;
    ids.add(tab.id);
    tabs.push(tab);
  }
  if (tabs.length === 0) return EMPTY_TAB_STATE;
  const activeId = typeof stored.activeId === "string" && ids.has(stored.activeId) ? stored.activeId : tabs[0]!.id;
  return { tabs, activeId, previousId: "", closed: [] };
}
