// Which catalogue models an AI account cannot serve.
import type { CatalogModel } from "./page-records.ts";

const CHECKED_HARNESSES = new Set(["codex", "cursor", "kiro"]);
const ALWAYS_SERVED = new Set(["auto", "default"]);

/** Model ids compare without case, with dots as dashes and without a date suffix. */
export function normalizeModelId(id: string): string {
  return id
    .trim()
    .toLowerCase()
    .replaceAll(".", "-")
    .replace(/-\d{8}$/, "");
}

/**
 * The ids of the models to mark unavailable. When the account serves none of them the list
 * is more likely stale than true, so nothing is marked.
 */
export function unavailableModelIds(
  harness: string,
  models: readonly Pick<CatalogModel, "id">[],
  availableModels: readonly string[],
): Set<string> {
  if (!CHECKED_HARNESSES.has(harness) || availableModels.length === 0) return new Set();
  const available = new Set(availableModels.map(normalizeModelId));
  const candidates = models.filter((model) => !ALWAYS_SERVED.has(model.id));
  const unavailable = candidates.filter((model) => !available.has(normalizeModelId(model.id)));
  if (unavailable.length === candidates.length) return new Set();
  return new Set(unavailable.map((model) => model.id));
}
