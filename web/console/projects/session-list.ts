// Builds the sidebar's session list from a project's runs: order, scope, filters, fork trees
// and groups. Pure: the same runs and options give the same list.
import type { RunFolderModel } from "../../api/models/page-records.ts";
import { GROUP_LABELS, GROUP_RANK, type SessionGroup, type SessionRow } from "./session-row.ts";
import type { SessionScope, SessionViewPrefs } from "./session-view-prefs.ts";

/** A root row with every descendant flattened below it, in list order. */
export interface SessionTree {
  readonly root: SessionRow;
  readonly forks: readonly SessionRow[];
}

export interface StatusSection {
  readonly kind: "status";
  readonly group: SessionGroup;
  readonly label: string;
  readonly count: number;
  readonly trees: readonly SessionTree[];
}

export interface FolderSection {
  readonly kind: "folder";
  readonly folder: RunFolderModel;
  readonly count: number;
  readonly trees: readonly SessionTree[];
}

export interface LooseSection {
  readonly kind: "loose";
  readonly count: number;
  readonly trees: readonly SessionTree[];
}

export type ListSection = StatusSection | FolderSection | LooseSection;

export type EmptyState = "no-runs" | "none-in-scope" | "filtered-out";

export const EMPTY_TEXTS: Readonly<Record<EmptyState, string>> = {
  "no-runs": "No sessions in this project yet.",
  "none-in-scope": "Sessions you start in this project show up here.",
  "filtered-out": "No sessions match these filters.",
};

export type SessionList =
  { readonly kind: "empty"; readonly empty: EmptyState } | { readonly kind: "sections"; readonly sections: readonly ListSection[] };

export interface BuildOptions {
  readonly prefs: SessionViewPrefs;
  readonly scope: SessionScope;
  /** The user's id in scope "mine". */
  readonly userId?: string;
  readonly pinned: ReadonlySet<string>;
  /** The project's folders; only read when grouping by folder. */
  readonly folders?: readonly RunFolderModel[];
}

function statusRank(status: string): number {
  if (status === "paused") return 0;
  if (["running", "provisioning", "queued", "pausing", "cancelling"].includes(status)) return 1;
  return 2;
}

/** Paused first, then live runs, then the rest; newest first within each; stable. */
export function baseOrder(rows: readonly SessionRow[]): SessionRow[] {
  return rows
    .map((row, index) => ({ row, index, rank: statusRank(row.status) }))
    .sort((a, b) => a.rank - b.rank || b.row.updatedAt - a.row.updatedAt || a.index - b.index)
    .map(({ row }) => row);
}

const nameCollator = new Intl.Collator(undefined, { sensitivity: "base" });

function sortRows(rows: SessionRow[], sortBy: SessionViewPrefs["sortBy"]): SessionRow[] {
  const indexed = rows.map((row, index) => ({ row, index }));
  const compare: Record<SessionViewPrefs["sortBy"], (a: (typeof indexed)[number], b: (typeof indexed)[number]) => number> = {
    priority: (a, b) => GROUP_RANK[a.row.group] - GROUP_RANK[b.row.group],
    activity: (a, b) => b.row.updatedAt - a.row.updatedAt,
    name: (a, b) => nameCollator.compare(a.row.title, b.row.title),
  };
  return indexed.sort((a, b) => compare[sortBy](a, b) || a.index - b.index).map(({ row }) => row);
}

/**
 * Hangs each run under the run it was forked from when that run is in the same list; a fork of
 * itself, of a run elsewhere, or inside a cycle is a root. Roots keep list order, and so do the
 * forks below each.
 */
export function nestForks(rows: readonly SessionRow[]): SessionTree[] {
  const byId = new Map(rows.map((row) => [row.runId, row]));
  const parentOf = (row: SessionRow): SessionRow | undefined => {
    const parent = byId.get(row.forkSourceRunId);
    return parent && parent.runId !== row.runId ? parent : undefined;
  };
  // A run whose chain of sources comes back to itself keeps no source.
  const inCycle = (row: SessionRow): boolean => {
    const seen = new Set<string>();
    for (let current = parentOf(row); current; current = parentOf(current)) {
      if (current.runId === row.runId) return true;
      if (seen.has(current.runId)) return false;
      seen.add(current.runId);
    }
    return false;
  };
  const cut = new Set(rows.filter(inCycle).map((row) => row.runId));
  const rootOf = (row: SessionRow): SessionRow => {
    let current = row;
    for (let parent = parentOf(current); parent && !cut.has(current.runId); parent = parentOf(current)) current = parent;
    return current;
  };
  const trees = new Map<string, { root: SessionRow; forks: SessionRow[] }>();
  const roots = rows.map(rootOf);
  rows.forEach((row, index) => {
    if (roots[index] === row) trees.set(row.runId, { root: row, forks: [] });
  });
  rows.forEach((row, index) => {
    const root = roots[index]!;
    if (root !== row) trees.get(root.runId)!.forks.push(row);
  });
  return [...trees.values()];
}

function treeSize(tree: SessionTree): number {
  return 1 + tree.forks.length;
}

function mostUrgentGroup(tree: SessionTree): SessionGroup {
  let group = tree.root.group;
  for (const fork of tree.forks) if (GROUP_RANK[fork.group] < GROUP_RANK[group]) group = fork.group;
  return group;
}

const STATUS_SECTIONS: readonly SessionGroup[] = ["needs_you", "working", "recent"];

function sum(trees: readonly SessionTree[]): number {
  return trees.reduce((total, tree) => total + treeSize(tree), 0);
}

export function groupByStatus(trees: readonly SessionTree[]): StatusSection[] {
  return STATUS_SECTIONS.map((group) => {
    const members = trees.filter((tree) => mostUrgentGroup(tree) === group);
    return { kind: "status" as const, group, label: GROUP_LABELS[group], count: sum(members), trees: members };
  }).filter((section) => section.trees.length > 0);
}

/** Every folder in the folders' order, then the runs without a known folder. */
export function groupByFolder(trees: readonly SessionTree[], folders: readonly RunFolderModel[]): ListSection[] {
  const known = new Set(folders.map((folder) => folder.id));
  const sections: ListSection[] = folders.map((folder) => {
    const members = trees.filter((tree) => tree.root.folderId === folder.id);
    return { kind: "folder", folder, count: sum(members), trees: members };
  });
  const loose = trees.filter((tree) => !known.has(tree.root.folderId));
  if (loose.length > 0) sections.push({ kind: "loose", count: sum(loose), trees: loose });
  return sections;
}

export function inScope(row: SessionRow, scope: SessionScope, userId: string | undefined): boolean {
  return scope === "team" || (userId !== undefined && userId !== "" && row.createdByUserId === userId);
}

export function buildSessionList(rows: readonly SessionRow[], options: BuildOptions): SessionList {
  if (rows.length === 0) return { kind: "empty", empty: "no-runs" };
  const ordered = baseOrder(rows).filter(
    (row) => inScope(row, options.scope, options.userId) && !options.pinned.has(row.runId),
  );
  if (ordered.length === 0) return { kind: "empty", empty: "none-in-scope" };
  const shown = new Set<SessionGroup>(options.prefs.groups);
  const kept = ordered.filter((row) => shown.has(row.group));
  if (kept.length === 0) return { kind: "empty", empty: "filtered-out" };
  const trees = nestForks(sortRows(kept, options.prefs.sortBy));
  const sections =
    options.prefs.groupBy === "folder" ? groupByFolder(trees, options.folders ?? []) : groupByStatus(trees);
  return { kind: "sections", sections };
}

/** The badge of a root row: its subtree's size, "1 fork" or "3 forks". */
export function forkBadge(tree: SessionTree): string | null {
  const count = tree.forks.length;
  if (count === 0) return null;
  return `${count} ${count === 1 ? "fork" : "forks"}`;
}
