// The rows' own wording: elapsed times, the turn separator, message times and the usage-limit reply.

/** "<s>s", "<m>m <ss>s" or "<h>h <mm>m <ss>s". */
export function elapsedText(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  const two = (value: number) => String(value).padStart(2, "0");
  if (hours > 0) return `${hours}h ${two(minutes)}m ${two(seconds)}s`;
  if (minutes > 0) return `${minutes}m ${two(seconds)}s`;
  return `${seconds}s`;
}

const WORKED_LABEL_AFTER_MS = 60_000;

/** The separator's label, or undefined for an unlabelled rule. */
export function turnSeparatorLabel(elapsedMs: number | null | undefined): string | undefined {
  if (typeof elapsedMs !== "number" || !Number.isFinite(elapsedMs)) return undefined;
  const rounded = Math.round(elapsedMs / 1000) * 1000;
  return rounded > WORKED_LABEL_AFTER_MS ? `Worked for ${elapsedText(rounded)}` : undefined;
}

const two = (value: number) => String(value).padStart(2, "0");

export function clockText(time: Date): string {
  return `${two(time.getHours())}:${two(time.getMinutes())}`;
}

/** "<local month, day, hour:minute> · <UTC month, day, hour:minute> UTC". */
// The en-US short month names: a table, since building a locale formatter per row is slow.
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"] as const;

export function clockTooltip(time: Date): string {
  const local = `${MONTHS[time.getMonth()]} ${time.getDate()}, ${two(time.getHours())}:${two(time.getMinutes())}`;
  const utc = `${MONTHS[time.getUTCMonth()]} ${time.getUTCDate()}, ${two(time.getUTCHours())}:${two(time.getUTCMinutes())}`;
  return `${local} · ${utc} UTC`;
}

export function newMessagesText(count: number): string {
  return count === 1 ? "1 new message" : `${count} new messages`;
}

const USAGE_LIMIT_STARTS = [
  "You've hit your",
  "You've reached your",
  "You're out of usage credits",
  "Your org is out of usage",
  "You're out of extra usage",
  "Your seat type doesn't include",
  "Your usage allocation has been disabled",
  "Your group's usage limit is set to $0",
];
const USAGE_LIMIT_WORD = /\b(?:limits?|usage|credits?|seats?|allocation)\b/i;
const USAGE_LIMIT_MAX_CHARS = 300;

/** A reply that says the agent's AI account is out of its allowance. */
export function isUsageLimitText(text: string): boolean {
  const trimmed = text.trim();
  if (trimmed.length === 0 || trimmed.length > USAGE_LIMIT_MAX_CHARS) return false;
  return USAGE_LIMIT_STARTS.some((start) => trimmed.startsWith(start)) && USAGE_LIMIT_WORD.test(trimmed);
}
