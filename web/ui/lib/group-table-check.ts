import { validators } from "tailwind-merge";

type Validator = (value: string) => boolean;

const knownValidators = new Set<unknown>(Object.values(validators));

function isThemeGetter(entry: unknown): boolean {
  return typeof entry === "function" && (entry as { isThemeGetter?: boolean }).isThemeGetter === true;
}

function checkEntry(entry: unknown, group: string, known: ReadonlySet<unknown>): void {
  if (entry === undefined || entry === null) throw new Error(`cn: missing validator in group ${group}`);
  if (typeof entry === "string" || isThemeGetter(entry)) return;
  if (typeof entry === "function") {
    if (!known.has(entry)) throw new Error(`cn: missing validator ${(entry as Validator).name || "(anonymous)"}`);
    return;
  }
  if (Array.isArray(entry)) {
    for (const item of entry) checkEntry(item, group, known);
    return;
  }
  if (typeof entry === "object") {
    for (const value of Object.values(entry)) checkEntry(value, group, known);
  }
}

/**
 * Fails when a class group names a validator that the validator set does not hold (a renamed or
 * removed check would otherwise silently stop grouping those classes).
 */
export function checkGroupTable(
  config: { classGroups: Record<string, unknown>; theme?: Record<string, unknown> },
  known: ReadonlySet<unknown> = knownValidators,
): void {
  for (const [group, definition] of Object.entries(config.classGroups)) checkEntry(definition, group, known);
  for (const [scale, definition] of Object.entries(config.theme ?? {})) checkEntry(definition, `theme ${scale}`, known);
}
