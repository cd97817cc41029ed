// Texts and readings of the launch pickers: modes, efforts, model descriptions and folding,
// AI-account readiness, limit readings and the account notices.
import type { CatalogModel } from "../../api/models/page-records.ts";
import { harnessLabel } from "../composer/harness-labels.ts";
import { shortDuration } from "../session/view-time-words.ts";
import type { LaunchPermissionMode } from "./launch-rules.ts";

export const PermissionModes: readonly { readonly value: LaunchPermissionMode; readonly label: string; readonly description: string }[] = [
  { value: "default", label: "Ask first", description: "Prompt before protected actions." },
  { value: "accept-edits", label: "Auto edits", description: "Apply file edits without pausing." },
  { value: "auto", label: "Auto edits + shell", description: "Also run shell commands and search and fetch from the web." },
  { value: "bypass-permissions", label: "Full access", description: "Doesn't ask before editing files or running commands." },
];

export function permissionModeLabel(mode: LaunchPermissionMode): string {
  return PermissionModes.find((entry) => entry.value === mode)!.label;
}

export const GUARDRAIL_NOTE = "Guardrails apply to tool gateway calls. In Auto edits + shell and Full access, built-in tools aren't checked.";

export const EffortDescriptions: Readonly<Record<string, string>> = {
  none: "Answers without extra thinking. Fastest.",
  minimal: "Barely thinks first. For the quickest, smallest edits.",
  low: "Light thinking. Quick, for small and clear changes.",
  medium: "Balanced: enough thinking for most everyday work.",
  high: "Thinks longer, for harder bugs and multi-file changes.",
  xhigh: "Deep thinking for tricky problems. Slower.",
  "extra-high": "Deep thinking for tricky problems. Slower.",
  max: "Thinks as long as it needs. Slowest, and uses the most.",
  ultra: "The longest thinking, for the hardest problems.",
};

const AUTO_DESCRIPTIONS: Readonly<Record<string, string>> = {
  kiro: "Kiro picks the model",
  cursor: "Cursor picks the model",
  zorvo: "Picks a model per task",
};

const FAMILY_DESCRIPTIONS: readonly [RegExp, string][] = [
  [/^fable\b/, "Most capable"],
  [/^opus\b/, "Hardest tasks"],
  [/^sonnet\b/, "Everyday coding"],
  [/^haiku\b/, "Quick, small changes"],
  [/^gpt-? astra$/, "Hardest tasks"],
  [/^gpt-? sol$/, "Complex changes"],
  [/^gpt-? terra$/, "Everyday coding"],
  [/^gpt-? luna$/, "Quick, small changes"],
  [/^gpt-? codex$/, "Tuned for code"],
  [/^gpt-? mini$/, "Fast and light"],
  [/^gpt-? nano$/, "Fastest and lightest"],
  [/^gemini argon\b/, "Most capable Gemini"],
  [/^gemini pro\b/, "Gemini for hard problems"],
  [/^gemini flash\b/, "Fast Gemini"],
  [/^composer$/, "Cursor's own model"],
];

const VERSION = /\d+(?:\.\d+)*/;

/** The label without its first version number, blanks collapsed, lower-cased. */
export function modelFamily(label: string): string {
  return label.replace(VERSION, "").replace(/\s+/g, " ").trim().toLowerCase();
}

export function modelDescription(harness: string, model: Pick<CatalogModel, "id" | "label" | "contextWindowLabel">): string {
  if (/^auto\b/i.test(model.label.trim()) || model.id === "auto") {
    const auto = AUTO_DESCRIPTIONS[harness];
    if (auto) return auto;
  }
  const family = modelFamily(model.label);
  const match = FAMILY_DESCRIPTIONS.find(([pattern]) => pattern.test(family));
  if (match) return match[1];
  const window = model.contextWindowLabel.trim();
  return window === "" ? "" : `${window} context`;
}

function versionOf(label: string): number[] {
  return (VERSION.exec(label)?.[0] ?? "").split(".").filter((part) => part !== "").map(Number);
}

function compareVersions(a: readonly number[], b: readonly number[]): number {
  for (let index = 0; index < Math.max(a.length, b.length); index += 1) {
    const diff = (a[index] ?? 0) - (b[index] ?? 0);
    if (diff !== 0) return diff;
  }
  return 0;
}

/** The ids of models folded under "Older models": below their family's highest version. */
export function olderModelIds(models: readonly CatalogModel[], keep: ReadonlySet<string>): Set<string> {
  const highest = new Map<string, number[]>();
  for (const model of models) {
    const family = modelFamily(model.label);
    const version = versionOf(model.label);
    const best = highest.get(family);
    if (!best || compareVersions(version, best) > 0) highest.set(family, version);
  }
  const older = new Set<string>();
  for (const model of models) {
    if (model.isDefault || keep.has(model.id.toLowerCase())) continue;
    if (compareVersions(versionOf(model.label), highest.get(modelFamily(model.label))!) < 0) older.add(model.id);
  }
  return older;
}

export function olderModelsLabel(count: number): string {
  return `Older models (${count})`;
}

// ---- AI accounts

const SUBSCRIPTIONS = new Set(["openai-chatgpt", "anthropic-subscription", "google-subscription"]);

export interface AccountReadiness {
  readonly ready: boolean;
  readonly reason?: string;
  readonly action?: string;
}

export function accountReadiness(account: { readonly state: string; readonly failureReason: string; readonly authMethod: string }): AccountReadiness {
  const subscription = SUBSCRIPTIONS.has(account.authMethod);
  if (account.state === "reauth-required" && account.failureReason === "disconnected") {
    return { ready: false, reason: "Disconnected", action: subscription ? "Sign in again" : "Replace key" };
  }
  if (account.state === "active" || account.state === "expiring") return { ready: true };
  if (account.state === "pending" || account.state === "validating" || account.state === "refreshing") {
    return { ready: false, reason: "Still checking", action: "View account" };
  }
  return subscription ? { ready: false, reason: "Needs sign-in", action: "Sign in again" } : { ready: false, reason: "Key rejected", action: "Replace key" };
}

export interface AccountLimit {
  readonly status: "ok" | "warning" | "exhausted" | "unknown";
  readonly utilization: number;
  readonly resetsAt: string;
  readonly exhaustedUntil: string;
  readonly creditsUsed: number;
}

export interface LimitReading {
  readonly tone: "ok" | "warning" | "exhausted";
  readonly text: string;
  readonly percent: number;
}

const KIRO_CREDITS: Readonly<Record<string, number>> = { kiro_free: 50, kiro_pro: 1000, kiro_pro_plus: 2000, kiro_power: 10000 };

function oneDecimal(value: number): string {
  return String(Math.round(value * 10) / 10);
}

export function limitReading(
  account: { readonly authMethod: string; readonly planTier?: string; readonly limit?: AccountLimit | null },
  now: number,
  locale?: string,
): LimitReading | null {
  const limit = account.limit;
  if (!limit) return null;
  const kiro = account.authMethod === "kiro-api-key";
  const used = Math.max(0, limit.creditsUsed || 0);
  if (limit.status === "unknown" && !(kiro && used > 0)) return null;
  const exhausted = limit.status === "exhausted";
  const resetText = exhausted ? limit.exhaustedUntil || limit.resetsAt : limit.resetsAt;
  const resetAt = resetText ? Date.parse(resetText) : Number.NaN;
  if (Number.isFinite(resetAt) && resetAt <= now) return { tone: "ok", text: "Reset since the last reading", percent: 0 };
  const tone = exhausted ? "exhausted" : limit.status === "warning" ? "warning" : "ok";
  const reset = Number.isFinite(resetAt) ? `resets in ${shortDuration(resetAt - now)}` : "";
  const format = new Intl.NumberFormat(locale);
  if (kiro) {
    const monthly = KIRO_CREDITS[account.planTier ?? ""];
    const credits = monthly ? `${format.format(used)} of ${format.format(monthly)} credits` : `${oneDecimal(used)} credits used this month`;
    const text = [exhausted ? "Limit reached" : "", credits, reset].filter((part) => part !== "").join(" · ");
    return { tone, text, percent: monthly ? Math.min(100, (used / monthly) * 100) : 0 };
  }
  const utilization = Math.max(0, limit.utilization || 0);
  const head = exhausted ? "Limit reached" : `${Math.round(utilization * 100)}% used`;
  return { tone, text: [head, reset].filter((part) => part !== "").join(" · "), percent: exhausted ? 100 : utilization * 100 };
}

export interface HarnessAccountStatus {
  readonly text: string;
  readonly status: "ready" | "limited" | "none" | "unknown";
}

export function harnessAccountStatus(input: {
  readonly hasAgent: boolean;
  readonly loaded: boolean;
  readonly account: {
    readonly name: string;
    readonly state: string;
    readonly failureReason: string;
    readonly authMethod: string;
    readonly planTier?: string;
    readonly limit?: AccountLimit | null;
  } | null;
  readonly now: number;
}): HarnessAccountStatus {
  if (!input.hasAgent) return { text: "No agent", status: "none" };
  const account = input.account;
  if (!account) return input.loaded ? { text: "No account", status: "none" } : { text: "Project default", status: "unknown" };
  const readiness = accountReadiness(account);
  if (!readiness.ready) return { text: `${account.name} · ${readiness.reason}`, status: "limited" };
  const reading = limitReading(account, input.now);
  if (reading && reading.tone === "exhausted") return { text: `${account.name} · ${reading.text}`, status: "limited" };
  return { text: account.name, status: "ready" };
}

export function accountNotice(input: {
  readonly harness: string;
  readonly compatibleCount: number;
  readonly mayManage: boolean;
  readonly unattachedOrganisationAccount: boolean;
  readonly allowPersonal: boolean;
}): string {
  const h = input.harness === "" ? "selected agent" : harnessLabel(input.harness);
  if (input.compatibleCount > 0) return `Choose an AI account for this ${h} session.`;
  if (input.mayManage && input.unattachedOrganisationAccount) return `Your organization has a ${h} AI account, but it isn't added to this project.`;
  if (input.mayManage) {
    return input.allowPersonal ? `No ${h} AI account is available in this project yet.` : `Add an organization AI account to this project to start a ${h} session.`;
  }
  if (input.allowPersonal) return `No ${h} AI account is available in this project yet.`;
  return `Ask an organization admin to add a ${h} AI account to this project.`;
}
