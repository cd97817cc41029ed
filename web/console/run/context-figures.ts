// The figures and words the context panel shows.

/** 1,234 → "1.2K", 2,000,000 → "2M"; one decimal, a trailing ".0" dropped. */
export function compactNumber(value: number): string {
  const scaled = (amount: number, unit: string) => `${(Math.round(amount * 10) / 10).toFixed(1).replace(/\.0$/, "")}${unit}`;
  if (value >= 1_000_000) return scaled(value / 1_000_000, "M");
  if (value >= 1_000) return scaled(value / 1_000, "K");
  return String(Math.round(value));
}

/** used / size when both are known, else the reported percent; rounded to 0-100, null when unknown. */
export function contextPercent(usage: { used?: number; size?: number; percent?: number } | null): number | null {
  if (!usage) return null;
  const { used, size, percent } = usage;
  const raw = used !== undefined && size !== undefined && size > 0 ? (used / size) * 100 : percent;
  if (raw === undefined || !Number.isFinite(raw)) return null;
  return Math.min(100, Math.max(0, Math.round(raw)));
}

export type BarTone = "default" | "warning" | "destructive";

export const contextTone = (percent: number): BarTone => (percent >= 90 ? "destructive" : percent >= 75 ? "warning" : "default");

/** "<s>s", "<m>m <ss>s", "<h>h <mm>m". */
export function elapsedText(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1_000));
  if (seconds < 60) return `${seconds}s`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m ${String(seconds % 60).padStart(2, "0")}s`;
  return `${Math.floor(minutes / 60)}h ${String(minutes % 60).padStart(2, "0")}m`;
}

export type BadgeTone = "success" | "warning" | "destructive" | "neutral";

export function sandboxTone(status: string): BadgeTone {
  if (status === "running") return "success";
  if (status === "starting" || status === "stopping" || status === "queued") return "warning";
  if (status === "failed") return "destructive";
  return "neutral";
}

export const shortRepositoryName = (fullName: string): string => fullName.slice(fullName.lastIndexOf("/") + 1);

export const fileCount = (files: number): string => (files === 1 ? "1 file" : `${files} files`);

export interface ChangesSummary {
  readonly files: number;
  readonly additions: number;
  readonly deletions: number;
}

export type ChangesCardState = { kind: "changes"; summary: ChangesSummary } | { kind: "text"; text: string };

/** What the Changes card says of the retained snapshots. */
export function changesCardState(input: {
  readonly finished: boolean;
  readonly failed: boolean;
  readonly exhausted: boolean;
  readonly summary: ChangesSummary | null;
}): ChangesCardState {
  if (input.summary && input.summary.files > 0) return { kind: "changes", summary: input.summary };
  if (!input.finished) return { kind: "text", text: "Retained when the sandbox stops." };
  if (input.failed) return { kind: "text", text: "Couldn't load this session's changes." };
  // Polling gives up on a run that never gets a snapshot; it then has nothing retained.
  if (input.exhausted) return { kind: "text", text: "No changes retained yet." };
  return { kind: "text", text: "Loading changes…" };
}
