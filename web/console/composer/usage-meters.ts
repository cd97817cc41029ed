// Figures and thresholds of the context-window gauge, the rate-limit line and turn usage.
import type { RateLimitState, TurnQuota, TurnUsage } from "../chat/acp-state.ts";
import { shortDuration } from "../session/view-time-words.ts";

export type UsageTone = "normal" | "warning" | "critical";

export interface UsageFiguresInput {
  readonly used?: number;
  readonly size?: number;
  /** A percent given instead of token figures. */
  readonly percent?: number;
  readonly rateLimit?: RateLimitState | null;
}

const THRESHOLDS: readonly { readonly percent: number; readonly note: string; readonly tone: UsageTone }[] = [
  { percent: 90, note: "Close to the limit", tone: "critical" },
  { percent: 75, note: "Filling up", tone: "warning" },
];

const RATE_LIMIT_LABELS: Readonly<Record<string, string>> = {
  five_hour: "5-hour limit",
  seven_day: "Weekly limit",
  seven_day_opus: "Weekly Opus limit",
  seven_day_sonnet: "Weekly Sonnet limit",
  seven_day_overage_included: "Weekly limit",
  overage: "Extra usage",
};
const OTHER_RATE_LIMIT = "Plan limit";

const compactFormat = new Intl.NumberFormat("en", { notation: "compact", maximumFractionDigits: 1 });
const plainFormat = new Intl.NumberFormat("en", { maximumFractionDigits: 2 });

export function compactNumber(n: number): string {
  if (!Number.isFinite(n)) return "0";
  return Math.abs(n) >= 1_000 ? compactFormat.format(n) : plainFormat.format(n);
}

export function clampPercent(p: number): number {
  if (typeof p !== "number" || !Number.isFinite(p)) return 0;
  return Math.min(100, Math.max(0, Math.round(p)));
}

export function percentFull(p: number): string {
  return `${clampPercent(p)}% full`;
}

function thresholdOf(p: number) {
  const rounded = clampPercent(p);
  return THRESHOLDS.find((threshold) => rounded >= threshold.percent);
}

/** Rounded first, so 74.6 % already counts as 75 %. */
export function usageTone(p: number): UsageTone {
  return thresholdOf(p)?.tone ?? "normal";
}

export function contextNote(p: number): string | undefined {
  return thresholdOf(p)?.note;
}

export function validUsage(usage: UsageFiguresInput | null | undefined): usage is UsageFiguresInput & { used: number; size: number } {
  if (!usage) return false;
  const { used, size } = usage;
  return Number.isSafeInteger(used) && Number.isSafeInteger(size) && used! >= 0 && used! <= size! && size! > 0;
}

export function usagePercent(usage: UsageFiguresInput | null | undefined): number | undefined {
  if (validUsage(usage)) return (usage.used / usage.size) * 100;
  const percent = usage?.percent;
  return typeof percent === "number" && Number.isFinite(percent) && percent >= 0 && percent <= 100 ? percent : undefined;
}

export function tokensText(usage: UsageFiguresInput | null | undefined): string | undefined {
  return validUsage(usage) ? `${compactNumber(usage.used)} of ${compactNumber(usage.size)} tokens` : undefined;
}

/** The console's short duration wording. */
export const formatDuration = shortDuration;

export interface RateLimitLine {
  readonly label: string;
  readonly text: string;
  readonly tone: UsageTone;
}

/** The reset instant in ms: numbers (and numeric texts) are seconds, other texts dates. */
function resetAtMs(resetsAt: unknown): number | undefined {
  if (typeof resetsAt === "number") return Number.isFinite(resetsAt) ? resetsAt * 1_000 : undefined;
  if (typeof resetsAt !== "string" || resetsAt.trim() === "") return undefined;
  const trimmed = resetsAt.trim();
  if (/^\d+(?:\.\d+)?$/.test(trimmed)) return Number(trimmed) * 1_000;
  const parsed = Date.parse(trimmed);
  return Number.isFinite(parsed) ? parsed : undefined;
}

export function rateLimitLine(usage: Pick<UsageFiguresInput, "rateLimit"> | null | undefined, now: number): RateLimitLine | undefined {
  const limit = usage?.rateLimit;
  if (!limit || typeof limit !== "object") return undefined;
  const label = (typeof limit.rateLimitType === "string" && RATE_LIMIT_LABELS[limit.rateLimitType]) || OTHER_RATE_LIMIT;
  const parts: string[] = [];
  if (limit.status === "rejected") parts.push("Reached");
  else if (typeof limit.utilization === "number" && Number.isFinite(limit.utilization)) parts.push(`${Math.round(limit.utilization * 100)}% used`);
  const resetAt = resetAtMs(limit.resetsAt);
  if (resetAt !== undefined && Number.isFinite(now) && resetAt > now) parts.push(`resets in ${formatDuration(resetAt - now)}`);
  if (parts.length === 0) return undefined;
  const tone: UsageTone = limit.status === "rejected" ? "critical" : limit.status === "allowed_warning" ? "warning" : "normal";
  return { label, text: parts.join(" · "), tone };
}

// ---- turn figures ----

export interface TokenUsage {
  readonly inputTokens: number;
  readonly outputTokens: number;
  readonly totalTokens: number;
  readonly inputTokenDetails: { readonly cacheReadTokens?: number; readonly cacheWriteTokens?: number };
  readonly outputTokenDetails: { readonly reasoningTokens?: number };
}

export function tokenUsageOf(turnUsage: TurnUsage | null | undefined): TokenUsage | undefined {
  if (!turnUsage) return undefined;
  return {
    inputTokens: turnUsage.inputTokens,
    outputTokens: turnUsage.outputTokens,
    totalTokens: turnUsage.totalTokens,
    inputTokenDetails: { cacheReadTokens: turnUsage.cachedReadTokens, cacheWriteTokens: turnUsage.cachedWriteTokens },
    outputTokenDetails: { reasoningTokens: turnUsage.thoughtTokens },
  };
}

export interface ModelUsage {
  readonly model: string;
  readonly totalTokens: number;
}

/** Per-model totals, only when they say more than the turn's own total. */
export function modelUsageOf(turnQuota: TurnQuota | null | undefined): ModelUsage[] | undefined {
  const entries = (turnQuota?.model_usage ?? [])
    .filter((entry) => typeof entry.token_count?.totalTokens === "number" && Number.isFinite(entry.token_count.totalTokens))
    .map((entry) => ({ model: entry.model, totalTokens: entry.token_count.totalTokens! }));
  if (entries.length === 0) return undefined;
  const sum = entries.reduce((total, entry) => total + entry.totalTokens, 0);
  const turnTotal = turnQuota?.token_count?.totalTokens ?? 0;
  return entries.length > 1 || sum > turnTotal ? entries : undefined;
}

export interface Credits {
  readonly turn?: number;
  readonly session?: number;
  readonly estimatedTurnTokens?: number;
  readonly estimatedSessionTokens?: number;
}

const present = (value: number | undefined): value is number => typeof value === "number" && Number.isFinite(value);

export function creditsOf(last: TurnUsage | null | undefined, session: TurnUsage | null | undefined): Credits | undefined {
  if (!present(last?.credits) && !present(session?.credits)) return undefined;
  return {
    ...(present(last?.credits) ? { turn: last.credits } : {}),
    ...(present(session?.credits) ? { session: session.credits } : {}),
    ...(present(last?.estimatedOutputTokens) ? { estimatedTurnTokens: last.estimatedOutputTokens } : {}),
    ...(present(session?.estimatedOutputTokens) ? { estimatedSessionTokens: session.estimatedOutputTokens } : {}),
  };
}
