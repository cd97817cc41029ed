// Model options as the session model menu shows them: list items, groups, effort per model, and
// what a pick sets.
import { modelDisplayName } from "./model-display-name.ts";

export interface ModelEffort {
  readonly id: string;
  readonly label: string;
}

export interface ModelOption {
  readonly id: string;
  readonly label: string;
  readonly description?: string;
  readonly badge?: string;
  readonly contextWindowLabel?: string;
  readonly defaultEffort?: string;
  readonly efforts?: readonly ModelEffort[];
  readonly supportsEffort?: boolean;
}

export interface ModelListItem {
  readonly id: string;
  readonly name: string;
  readonly title?: string;
  readonly qualifier?: string;
  readonly description?: string;
  /** The harness whose icon the item shows. */
  readonly icon?: string;
  readonly disabled: boolean;
  readonly keywords: readonly string[];
}

export interface SessionModelEntry {
  readonly id: string;
  readonly option: ModelOption;
  readonly harness?: string;
  readonly harnessId?: string;
  readonly groupLabel?: string;
  readonly groupDetail?: string;
  /** Why the entry is disabled. */
  readonly subtitle?: string;
  readonly disabled?: boolean;
  /** The current model, shown although it is not offered. */
  readonly current?: boolean;
  readonly markDefault?: boolean;
  readonly defaultAction?: boolean;
}

export interface SessionModelGroup {
  readonly id: string;
  readonly label: string;
  readonly detail?: string;
  readonly reason?: string;
  readonly harness?: string;
  readonly entries: readonly SessionModelEntry[];
}

export const AUTO_DESCRIPTION = "Selects the best available model for the task.";
export const AGENT_DEFAULT_ENTRY = { label: "Use agent default", description: "Use the selected agent's configured model." } as const;

const AUTO_WORDS = /^(?:auto|automatic|recommended)$/i;

export function isAutoModel(model: Pick<ModelOption, "id" | "label"> | null | undefined): boolean {
  if (!model) return false;
  return AUTO_WORDS.test(String(model.id ?? "").trim()) || AUTO_WORDS.test(String(model.label ?? "").trim());
}

export function modelSupportsEffort(model: ModelOption | null | undefined): boolean {
  if (!model) return false;
  return typeof model.supportsEffort === "boolean" ? model.supportsEffort : !isAutoModel(model);
}

/** The model's own levels when it lists any, else the session's; repeated ids once. */
export function effortLevelsFor(model: ModelOption | null | undefined, sessionLevels: readonly ModelEffort[]): ModelEffort[] {
  const own = Array.isArray(model?.efforts) ? model.efforts : [];
  const source = own.length > 0 ? own : sessionLevels;
  const seen = new Set<string>();
  return source.filter((level) => {
    if (!level || typeof level.id !== "string" || seen.has(level.id)) return false;
    seen.add(level.id);
    return true;
  });
}

/** The effort a pick sets, if any: the model's default (else its first level) when it differs. */
export function effortForPick(model: ModelOption, currentEffortId: string | undefined, sessionLevels: readonly ModelEffort[]): string | undefined {
  if (!modelSupportsEffort(model)) return undefined;
  const target = model.defaultEffort || effortLevelsFor(model, sessionLevels)[0]?.id;
  return target && target !== currentEffortId ? target : undefined;
}

const PROVIDERS: readonly [RegExp, string][] = [
  [/claude|opus|sonnet|haiku/i, "Anthropic"],
  [/gpt|codex|\bo[134]\b/i, "OpenAI"],
  [/gemini/i, "Google"],
  [/grok/i, "xAI"],
  [/kimi/i, "Moonshot AI"],
  [/composer|cursor/i, "Cursor"],
];

function providerOf(option: ModelOption): string {
  if (isAutoModel(option)) return "Recommended";
  const text = `${option.id} ${option.label ?? ""}`;
  return PROVIDERS.find(([pattern]) => pattern.test(text))?.[1] ?? "Other";
}

function baseName(option: ModelOption, defaultAction?: boolean): string {
  const label = typeof option.label === "string" ? option.label.trim() : "";
  if (defaultAction && label === "") return AGENT_DEFAULT_ENTRY.label;
  if (/^(?:auto|automatic)$/i.test(label)) return "Auto";
  return label || modelDisplayName(option.id);
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function withoutLeadingName(description: string, names: readonly string[]): string {
  for (const name of names) {
    if (!name) continue;
    const match = new RegExp(`^${escapeRegExp(name)}\\s*(?:[·:–—-]\\s*)?`, "i").exec(description);
    if (match && match[0].length > 0) return description.slice(match[0].length).trim();
  }
  return description;
}

function descriptionOf(entry: SessionModelEntry, names: readonly string[]): string | undefined {
  const { option } = entry;
  const windowLabel = option.contextWindowLabel?.trim();
  const raw =
    entry.subtitle?.trim() ||
    (windowLabel ? (/context window/i.test(windowLabel) ? windowLabel : `${windowLabel} context window`) : "") ||
    option.description?.trim() ||
    (entry.defaultAction ? AGENT_DEFAULT_ENTRY.description : isAutoModel(option) ? AUTO_DESCRIPTION : "");
  const description = raw ? withoutLeadingName(raw, names) : "";
  return description || undefined;
}

export function modelListItem(entry: SessionModelEntry): ModelListItem {
  const { option } = entry;
  const base = baseName(option, entry.defaultAction);
  const name = entry.markDefault ? `${base} (default)` : base;
  const keywords = [
    option.id,
    option.description,
    option.badge,
    option.contextWindowLabel,
    providerOf(option),
    entry.groupLabel,
    entry.groupDetail,
    entry.harnessId,
    entry.subtitle,
  ].filter((word): word is string => typeof word === "string" && word !== "");
  const common = { id: entry.id, name, icon: entry.harness, disabled: Boolean(entry.disabled || entry.current), keywords };
  if (entry.current) return { ...common, title: option.id, qualifier: "Current" };
  const tail = /^(.*\S)\s*\(([^()]+)\)$/.exec(name);
  const split = tail ? { title: tail[1]!, qualifier: tail[2]!.charAt(0).toUpperCase() + tail[2]!.slice(1) } : {};
  const description = descriptionOf(entry, [base, split.title ?? ""]);
  return { ...common, ...split, ...(description ? { description } : {}) };
}

export interface ModelListGroup {
  readonly id: string;
  readonly heading: string;
  readonly reason?: string;
  readonly icon?: string;
  readonly items: readonly ModelListItem[];
  readonly entries: readonly SessionModelEntry[];
}

function currentEntry(value: string, harness: string | undefined, harnessId: string | undefined): SessionModelEntry {
  return { id: harnessId ? `${harnessId}:${value}` : value, option: { id: value, label: value }, harness, harnessId, current: true, disabled: true };
}

/** One group of the session's models; a current model that is not offered leads, disabled. */
export function ungroupedModelList(options: readonly ModelOption[], value: string, harness: string | undefined, heading = ""): ModelListGroup {
  const entries: SessionModelEntry[] = options.map((option) => ({ id: option.id, option, harness }));
  if (value && !options.some((option) => option.id === value)) entries.unshift(currentEntry(value, harness, undefined));
  return { id: "models", heading, icon: harness, entries, items: entries.map(modelListItem) };
}

/** The groups with the current harness first; entry ids "<harnessId>:<modelId>". */
export function groupedModelList(groups: readonly SessionModelGroup[], value: string, currentHarnessId: string | undefined): ModelListGroup[] {
  const isCurrent = (group: SessionModelGroup) => group.id === currentHarnessId;
  const ordered = [...groups.filter(isCurrent), ...groups.filter((group) => !isCurrent(group))];
  return ordered.map((group) => {
    let entries: SessionModelEntry[] = group.entries.map((entry) => {
      const harnessId = entry.harnessId ?? group.id;
      return { ...entry, harnessId, id: `${harnessId}:${entry.option.id}`, groupLabel: entry.groupLabel ?? group.label, groupDetail: entry.groupDetail ?? group.detail };
    });
    if (isCurrent(group) && value && !entries.some((entry) => entry.option.id === value)) {
      entries = [currentEntry(value, group.harness, group.id), ...entries];
    }
    const offered = entries.filter((entry) => !entry.current);
    const subtitles = new Set(offered.map((entry) => entry.subtitle));
    const sharedReason = offered.length > 0 && offered.every((entry) => entry.disabled) && subtitles.size === 1 ? [...subtitles][0] : undefined;
    const reason = group.reason ?? sharedReason;
    const heading = group.detail ? `${group.label} · ${group.detail}` : group.label;
    return { id: group.id, heading, icon: group.harness, ...(reason ? { reason } : {}), entries, items: entries.map(modelListItem) };
  });
}

/** An item matches an empty query, or one its id, name or a keyword contains. */
export function itemMatches(item: ModelListItem, query: string): boolean {
  const needle = query.trim().toLowerCase();
  if (needle === "") return true;
  return [item.id, item.name, ...item.keywords].some((text) => text.toLowerCase().includes(needle));
}

export const SEARCH_THRESHOLD = 8;

export function entryCount(groups: readonly ModelListGroup[]): number {
  return groups.reduce((count, group) => count + group.items.length, 0);
}
