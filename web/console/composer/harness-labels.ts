// Agent harness names, their icons by kind, and the order pickers group agents in.

export type HarnessIconKind = "anthropic" | "openai" | "terminal" | "route" | "cursor" | "gemini" | "robot";

const HARNESSES: Readonly<Record<string, { readonly label: string; readonly icon: HarnessIconKind }>> = {
  "claude-code": { label: "Claude Code", icon: "anthropic" },
  codex: { label: "Codex", icon: "openai" },
  kiro: { label: "Kiro", icon: "terminal" },
  zorvo: { label: "Zorvo", icon: "route" },
  cursor: { label: "Cursor", icon: "cursor" },
  antigravity: { label: "Antigravity", icon: "gemini" },
  acp: { label: "Custom agent", icon: "terminal" },
  unspecified: { label: "CLI", icon: "robot" },
};

export const HARNESS_ORDER: readonly string[] = ["claude-code", "codex", "kiro", "zorvo", "cursor", "antigravity", "unspecified"];

export function harnessLabel(harness: string | null | undefined): string {
  return HARNESSES[harness ?? ""]?.label ?? HARNESSES.unspecified!.label;
}

/** The label of a harness in the table, or the empty text for one it does not list. */
export function listedHarnessLabel(harness: string | null | undefined): string {
  return Object.hasOwn(HARNESSES, harness ?? "") ? HARNESSES[harness ?? ""]!.label : "";
}

export function harnessIconKind(harness: string | null | undefined): HarnessIconKind {
  return HARNESSES[harness ?? ""]?.icon ?? "robot";
}

export interface HarnessGroup<T> {
  readonly harness: string;
  readonly rows: T[];
}

/** Rows grouped in harness order, unknown harnesses after them as first seen; no empty groups. */
export function groupByHarness<T extends { readonly harness?: string | null }>(rows: readonly T[]): HarnessGroup<T>[] {
  const groups = new Map<string, T[]>();
  for (const row of rows) {
    const harness = row.harness || "unspecified";
    const list = groups.get(harness);
    if (list) list.push(row);
    else groups.set(harness, [row]);
  }
  const known = HARNESS_ORDER.filter((harness) => groups.has(harness));
  const others = [...groups.keys()].filter((harness) => !HARNESS_ORDER.includes(harness));
  return [...known, ...others].map((harness) => ({ harness, rows: groups.get(harness)! }));
}
