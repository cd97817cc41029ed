import type { InboxModel, InboxRow } from "./page-records.ts";

function sameRow(a: InboxRow, b: InboxRow): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]) as Set<keyof InboxRow>;
  return [...keys].every((key) => a[key] === b[key]);
}

/** The projects whose inbox rows were added, removed or changed between two inboxes. */
export function inboxChangeSet(previous: InboxModel | null | undefined, next: InboxModel): Set<string> {
  const changed = new Set<string>();
  if (!previous) return changed;
  const before = new Map(previous.rows.map((row) => [row.runId, row]));
  const after = new Map(next.rows.map((row) => [row.runId, row]));
  for (const [runId, row] of after) {
    const old = before.get(runId);
    if (!old) changed.add(row.projectId);
    else if (!sameRow(old, row)) {
      changed.add(row.projectId);
      changed.add(old.projectId);
    }
  }
  for (const [runId, row] of before) if (!after.has(runId)) changed.add(row.projectId);
  return changed;
}
