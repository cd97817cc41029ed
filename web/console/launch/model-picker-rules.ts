// The launch model picker as data: rows per harness, the "Agents" toolbar, the views, the
// initial view, the first highlight and the footer sentence.
import type { CatalogModel, ModelCatalog } from "../../api/models/page-records.ts";
import { groupByHarness, harnessLabel } from "../composer/harness-labels.ts";
import { favoriteKey } from "../composer/model-favorites.ts";
import { catalogModels } from "./launch-rules.ts";
import { modelDescription, olderModelIds, type HarnessAccountStatus } from "./picker-rules.ts";

export const AGENT_DEFAULT_ID = "__agent_default__";
export const FAVORITES_VIEW = "favorites";

export const ModelPickerTexts = {
  search: "Search all models",
  toolbar: "Agents",
  favorites: "Favorites",
  noFavorites: "Star a model to keep it here.",
  noMatch: "No models match.",
  useAgentDefault: "Use agent default",
  agentDefaultDescription: "Use the selected agent's configured model.",
  connect: "Connect",
  change: "Change",
  back: "Back to models",
  noAccount: " · No AI account yet",
} as const;

export interface PickerRow {
  /** "{harness}:{model id}". */
  readonly key: string;
  readonly harness: string;
  readonly modelId: string;
  readonly label: string;
  readonly description: string;
  readonly badge: string;
  readonly isDefault: boolean;
  readonly disabled: boolean;
  /** Why the row cannot be picked, shown instead of the description. */
  readonly reason: string;
}

export interface PickerSection {
  readonly harness: string;
  readonly label: string;
  readonly status: HarnessAccountStatus;
  readonly rows: readonly PickerRow[];
  /** Keys of rows folded under "Older models". */
  readonly older: ReadonlySet<string>;
}

export interface SectionInputs {
  readonly catalog: ModelCatalog;
  /** The selected agent's harness. */
  readonly harness: string;
  /** The selected harness's models (already read from the catalogue). */
  readonly models: readonly CatalogModel[];
  /** The selected agent's default model id, and whether it is one of the models. */
  readonly defaultId: string;
  readonly defaultLabel: string;
  /** The model the selected agent shows: its override, else the default. */
  readonly chosenId: string;
  readonly overridden: boolean;
  /** Each harness's agent that would run its models: configured model, or "" when none; undefined when no agent. */
  readonly configuredModel: (harness: string) => string | undefined;
  readonly status: (harness: string) => HarnessAccountStatus;
}

/** The agent-default row's label: the label itself when it says "default", else with " (default)". */
export function agentDefaultLabel(label: string): string {
  const trimmed = label.trim();
  if (trimmed === "") return ModelPickerTexts.useAgentDefault;
  return /\bdefault\b/i.test(trimmed) ? trimmed : `${trimmed} (default)`;
}

/** Every harness with catalogue models, the selected one first, then in harness order. */
export function pickerSections(input: SectionInputs): PickerSection[] {
  const others = groupByHarness(Object.keys(input.catalog).filter((harness) => harness !== input.harness).map((harness) => ({ harness })));
  const harnesses = [input.harness, ...others.map((group) => group.harness)].filter((harness) => harness !== "");
  return harnesses.flatMap((harness) => {
    const selected = harness === input.harness;
    const models = selected ? input.models : catalogModels(input.catalog, harness);
    if (models.length === 0) return [];
    const configured = input.configuredModel(harness);
    const reason = configured === undefined ? `No ${harnessLabel(harness)} agent` : "";
    const rows: PickerRow[] = models.map((model) => ({
      key: favoriteKey(harness, model.id),
      harness,
      modelId: model.id,
      label: model.label,
      description: modelDescription(harness, model),
      badge: model.badge,
      isDefault: selected ? model.id === input.defaultId : model.isDefault,
      disabled: reason !== "",
      reason,
    }));
    if (selected && input.defaultId !== "" && !rows.some((row) => row.modelId === input.defaultId && !row.disabled)) {
      rows.unshift({
        key: favoriteKey(harness, AGENT_DEFAULT_ID),
        harness,
        modelId: AGENT_DEFAULT_ID,
        label: agentDefaultLabel(input.defaultLabel),
        description: ModelPickerTexts.agentDefaultDescription,
        badge: "",
        isDefault: false,
        disabled: false,
        reason: "",
      });
    }
    const keep = new Set([configured ?? "", ...(selected ? [input.defaultId, input.chosenId] : [])].filter((id) => id !== "").map((id) => id.toLowerCase()));
    const older = new Set([...olderModelIds(models, keep)].map((id) => favoriteKey(harness, id)));
    return [{ harness, label: harnessLabel(harness), status: input.status(harness), rows, older }];
  });
}

/** The chosen row: the default row (or the default model's) while nothing is overridden. */
export function chosenKey(sections: readonly PickerSection[], harness: string, chosenId: string, overridden: boolean): string {
  const rows = sections.find((section) => section.harness === harness)?.rows ?? [];
  if (!overridden) {
    const fallback = rows.find((row) => row.modelId === AGENT_DEFAULT_ID);
    if (fallback) return fallback.key;
  }
  return favoriteKey(harness, chosenId);
}

export interface ToolbarEntry {
  /** A harness, or "favorites". */
  readonly view: string;
  readonly label: string;
  readonly status?: HarnessAccountStatus["status"];
}

export function toolbarLabel(label: string, status: HarnessAccountStatus): string {
  return status.status === "unknown" ? label : `${label} · ${status.text}`;
}

export function toolbarEntries(sections: readonly PickerSection[]): ToolbarEntry[] {
  return [
    { view: FAVORITES_VIEW, label: ModelPickerTexts.favorites },
    ...sections.map((section) => ({ view: section.harness, label: toolbarLabel(section.label, section.status), status: section.status.status })),
  ];
}

/** Favourites when the chosen row is one, else the selected harness, else the first entry. */
export function initialView(sections: readonly PickerSection[], favorites: readonly string[], chosen: string, harness: string): string {
  if (favorites.includes(chosen)) return FAVORITES_VIEW;
  if (sections.some((section) => section.harness === harness)) return harness;
  return sections[0]?.harness ?? FAVORITES_VIEW;
}

/** The first enabled default row, else the first row. */
export function firstHighlight(rows: readonly PickerRow[]): string {
  return (rows.find((row) => row.isDefault && !row.disabled) ?? rows[0])?.key ?? "";
}

/** The enabled favourite rows in favourite order. */
export function favoriteRows(sections: readonly PickerSection[], favorites: readonly string[]): PickerRow[] {
  const byKey = new Map(sections.flatMap((section) => section.rows.map((row) => [row.key, row] as const)));
  return favorites.flatMap((key) => {
    const row = byKey.get(key);
    return row && !row.disabled ? [row] : [];
  });
}

/** For every harness, the rows whose label, description, badge or harness label hold the text. */
export function searchSections(sections: readonly PickerSection[], query: string): PickerSection[] {
  const needle = query.trim().toLowerCase();
  return sections.flatMap((section) => {
    const rows = section.rows.filter((row) => [row.label, row.description, row.badge, section.label].some((text) => text.toLowerCase().includes(needle)));
    return rows.length > 0 ? [{ ...section, rows }] : [];
  });
}

export interface FooterInputs {
  readonly row: Pick<PickerRow, "harness"> | undefined;
  /** The selected agent's harness. */
  readonly harness: string;
  /** The agent that would run the row, with the account it would run on ("" when none). */
  readonly agentName: string;
  readonly accountName: string;
}

export function footerText({ row, harness, agentName, accountName }: FooterInputs): string {
  if (!row || agentName === "") return "";
  const switching = row.harness !== harness;
  return [
    switching ? "Switches agent to " : "Runs ",
    agentName,
    accountName !== "" ? ` on ${accountName}` : ModelPickerTexts.noAccount,
    switching ? ` · ${harnessLabel(row.harness)}` : "",
  ].join("");
}
