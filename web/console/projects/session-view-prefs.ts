// The sidebar's view options and its "Started by" scope, as stored in the browser.
import { isRecord, StoredValue, type StorageArea, type StorageEvents } from "./browser-store.ts";
import type { SessionGroup } from "./session-row.ts";

export const ALL_GROUPS: readonly SessionGroup[] = ["needs_you", "working", "in_review", "recent"];

export type GroupBy = "status" | "folder";
export type SortBy = "priority" | "activity" | "name";
export type SessionScope = "mine" | "team";

export interface SessionViewPrefs {
  readonly groups: readonly SessionGroup[];
  readonly groupBy: GroupBy;
  readonly sortBy: SortBy;
  readonly showEmptyGroups: boolean;
  readonly showPullRequests: boolean;
}

export const GROUP_BY_LABELS: Readonly<Record<GroupBy, string>> = { status: "Status", folder: "Folder" };
export const SORT_BY_LABELS: Readonly<Record<SortBy, string>> = {
  priority: "Priority",
  activity: "Last activity",
  name: "Name",
};
export const SCOPE_LABELS: Readonly<Record<SessionScope, string>> = { mine: "Mine", team: "Team" };

export const DEFAULT_VIEW_PREFS: SessionViewPrefs = Object.freeze({
  groups: ALL_GROUPS,
  groupBy: "status",
  sortBy: "priority",
  showEmptyGroups: false,
  showPullRequests: true,
});

export const SESSION_VIEW_KEY = "mirtolex:session-view";
export const SESSION_SCOPE_KEY = "mirtolex:session-scope";

function oneOf<T extends string>(value: unknown, choices: readonly T[], fallback: T): T {
  return typeof value === "string" && (choices as readonly string[]).includes(value) ? (value as T) : fallback;
}

/** Each field falls back to its default on its own. */
export function readViewPrefs(raw: unknown): SessionViewPrefs {
  if (!isRecord(raw)) return DEFAULT_VIEW_PREFS;
  const groups = Array.isArray(raw.groups)
    ? ALL_GROUPS.filter((group) => (raw.groups as unknown[]).includes(group))
    : DEFAULT_VIEW_PREFS.groups;
  return {
    groups,
    groupBy: oneOf(raw.groupBy, ["status", "folder"], DEFAULT_VIEW_PREFS.groupBy),
    sortBy: oneOf(raw.sortBy, ["priority", "activity", "name"], DEFAULT_VIEW_PREFS.sortBy),
    showEmptyGroups: typeof raw.showEmptyGroups === "boolean" ? raw.showEmptyGroups : DEFAULT_VIEW_PREFS.showEmptyGroups,
    showPullRequests:
      typeof raw.showPullRequests === "boolean" ? raw.showPullRequests : DEFAULT_VIEW_PREFS.showPullRequests,
  };
}

export function viewPrefsChanged(prefs: SessionViewPrefs): boolean {
  const defaults = DEFAULT_VIEW_PREFS;
  const sameGroups =
    prefs.groups.length === defaults.groups.length && defaults.groups.every((group) => prefs.groups.includes(group));
  return (
    !sameGroups ||
    prefs.groupBy !== defaults.groupBy ||
    prefs.sortBy !== defaults.sortBy ||
    prefs.showEmptyGroups !== defaults.showEmptyGroups ||
    prefs.showPullRequests !== defaults.showPullRequests
  );
}

export function readScope(raw: unknown): SessionScope {
  return raw === "mine" ? "mine" : "team";
}

/** The three statuses the "Show" menu offers, with its summary of them. */
export const SHOWN_STATUS_CHOICES: readonly SessionGroup[] = ["needs_you", "working", "recent"];

export function shownSummary(groups: readonly SessionGroup[], labels: Readonly<Record<SessionGroup, string>>): string {
  const on = SHOWN_STATUS_CHOICES.filter((group) => groups.includes(group));
  if (on.length === SHOWN_STATUS_CHOICES.length) return "";
  if (on.length === 0) return "None";
  if (on.length === 1) return labels[on[0]!];
  return `${on.length} of 3`;
}

export interface StoreOptions {
  readonly storage?: StorageArea | null;
  readonly events?: StorageEvents | null;
}

export function createViewPrefsStore(options: StoreOptions = {}): StoredValue<SessionViewPrefs> {
  return new StoredValue({ key: SESSION_VIEW_KEY, read: readViewPrefs, write: (value) => JSON.stringify(value), ...options });
}

export function createScopeStore(options: StoreOptions = {}): StoredValue<SessionScope> {
  return new StoredValue({ key: SESSION_SCOPE_KEY, read: readScope, write: (value) => JSON.stringify(value), ...options });
}
