import type { PermissionOption } from "./acp-events.ts";
import { isObject } from "./json-values.ts";

export interface PermissionOptionsByKind {
  readonly allowOnce?: PermissionOption;
  readonly allowAlways?: PermissionOption;
  readonly rejectOnce?: PermissionOption;
  readonly rejectAlways?: PermissionOption;
  readonly other: readonly PermissionOption[];
}

const SLOTS = {
  allow_once: "allowOnce",
  allow_always: "allowAlways",
  reject_once: "rejectOnce",
  reject_always: "rejectAlways",
} as const satisfies Record<string, keyof Omit<PermissionOptionsByKind, "other">>;

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The options of a permission request; missing fields read as empty. */
export function readPermissionOptions(value: unknown): PermissionOption[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isObject).map((option) => ({
    optionId: text(option.optionId ?? option.option_id),
    name: text(option.name),
    kind: text(option.kind),
    // The card reads a confirmation step from here.
    ...(isObject(option._meta) ? { _meta: option._meta } : {}),
  }));
}

/** The first option of each standard kind in its slot; the rest, in order, in `other`. */
export function permissionOptionsByKind(options: readonly PermissionOption[]): PermissionOptionsByKind {
  const slots: { -readonly [K in keyof PermissionOptionsByKind]?: PermissionOptionsByKind[K] } = {};
  const other: PermissionOption[] = [];
  for (const option of options) {
    const slot = SLOTS[option.kind as keyof typeof SLOTS] as keyof typeof slots | undefined;
    if (slot && slot !== "other" && slots[slot] === undefined) slots[slot] = option as never;
    else other.push(option);
  }
  return { ...slots, other };
}
