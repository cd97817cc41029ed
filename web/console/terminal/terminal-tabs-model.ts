import { MAX_SHELLS } from "./terminal-frame.ts";
import type { TerminalAttachStatus } from "./terminal-status.ts";

export interface TerminalTab {
  readonly shell: number;
  readonly name: string;
}

export interface TerminalTabsState {
  readonly tabs: readonly TerminalTab[];
  readonly selected: number | null;
  readonly statuses: Readonly<Record<number, TerminalAttachStatus>>;
}

export const TAB_LIMIT_TITLE = `A sandbox serves up to ${MAX_SHELLS} terminals`;

const tab = (shell: number): TerminalTab => ({ shell, name: `Terminal ${shell}` });

export const initialTerminalTabs = (): TerminalTabsState => ({ tabs: [tab(1)], selected: 1, statuses: {} });

export const tabsFull = (state: TerminalTabsState) => state.tabs.length >= MAX_SHELLS;

/** Adds the lowest free shell number and selects it; nothing at the limit. */
export function addTerminalTab(state: TerminalTabsState): TerminalTabsState {
  if (tabsFull(state)) return state;
  const used = new Set(state.tabs.map((entry) => entry.shell));
  let shell = 1;
  while (used.has(shell)) shell += 1;
  const tabs = [...state.tabs, tab(shell)].sort((a, b) => a.shell - b.shell);
  return { ...state, tabs, selected: shell };
}

/** Removes a tab and its status; a closed selected tab hands over to the one now at its place. */
export function closeTerminalTab(state: TerminalTabsState, shell: number): TerminalTabsState {
  const index = state.tabs.findIndex((entry) => entry.shell === shell);
  if (index < 0) return state;
  const tabs = state.tabs.filter((entry) => entry.shell !== shell);
  const { [shell]: _closed, ...statuses } = state.statuses;
  let selected = state.selected;
  if (selected === shell) selected = (tabs[index] ?? tabs.at(-1))?.shell ?? null;
  return { tabs, selected, statuses };
}

export function selectTerminalTab(state: TerminalTabsState, shell: number): TerminalTabsState {
  return state.tabs.some((entry) => entry.shell === shell) ? { ...state, selected: shell } : state;
}

export function setTerminalStatus(state: TerminalTabsState, shell: number, status: TerminalAttachStatus): TerminalTabsState {
  if (!state.tabs.some((entry) => entry.shell === shell)) return state;
  return { ...state, statuses: { ...state.statuses, [shell]: status } };
}
