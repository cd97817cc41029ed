// Readable model names from raw model ids, and the date-time texts shown beside them.

/** Ids whose readable name no rule gives. */
const FIXED_LABELS: Readonly<Record<string, string>> = {
  "deepseek-3.2": "DeepSeek V3.2",
  "deepseek-v41-flash-1017": "DeepSeek V4.1 Flash 1017",
  "glm-5": "GLM-5",
  "glm-5.2": "GLM-5.2",
  "glm-5p3": "GLM-5.3",
  "glm-5p3-flash": "GLM-5.3 Flash",
  "minimax-m2.1": "MiniMax M2.1",
  "minimax-m2.5": "MiniMax M2.5",
  "muse-wonder-1.0": "Muse Wonder",
};

const NUMERIC = /^\d+(?:\.\d+)*$/;
const LOWER_WORD = /^(?:mini|nano|o\d+)$/i;
const AUTO = /^(?:auto|automatic)$/i;

/** Words split at "-", "_" and blanks; numbers that follow numbers join with "." ("4-5" is "4.5"). */
export function readableModelWords(text: string): string {
  const words: string[] = [];
  let previousNumeric = false;
  for (const part of text.split(/[-_\s]+/).filter(Boolean)) {
    const numeric = NUMERIC.test(part);
    if (numeric && previousNumeric && /^\d+$/.test(part)) {
      words[words.length - 1] += `.${part}`;
      continue;
    }
    previousNumeric = numeric;
    words.push(numeric || LOWER_WORD.test(part) ? part.toLowerCase() : part.charAt(0).toUpperCase() + part.slice(1));
  }
  return words.join(" ");
}

/** The id without its path, provider prefix, bracketed tail, date and "-latest". */
function bareModelId(id: string): string {
  let bare = id.trim();
  bare = bare.slice(bare.lastIndexOf("/") + 1);
  bare = bare.replace(/^(?:[a-z]{2}\.)?(?:anthropic|openai)\./i, "");
  bare = bare.replace(/\[[^\]]*\]$/, "").trim();
  bare = bare.replace(/[-@]\d{8}$/, "");
  bare = bare.replace(/-latest$/i, "");
  return bare.trim();
}

export function modelDisplayName(id: string): string {
  const bare = bareModelId(typeof id === "string" ? id : "");
  if (bare === "") return "";
  if (AUTO.test(bare)) return "Auto";
  const fixed = FIXED_LABELS[bare.toLowerCase()];
  if (fixed) return fixed;
  const gemini = /^(gemini-.+)-(minimal|low|medium|high)$/i.exec(bare);
  if (gemini) {
    const level = gemini[2]!.toLowerCase();
    return `${readableModelWords(gemini[1]!)} (${level.charAt(0).toUpperCase()}${level.slice(1)})`;
  }
  const gpt = /^gpt[-_ ]?(\d+(?:\.\d+)*[a-z]*)(.*)$/i.exec(bare);
  if (gpt) {
    const rest = readableModelWords(gpt[2]!);
    return `GPT-${gpt[1]!.toLowerCase()}${rest ? ` ${rest}` : ""}`;
  }
  return readableModelWords(bare.replace(/^claude-/i, ""));
}

// ---- date-time texts ----

type DateInput = string | number | Date | null | undefined;

function dateOf(value: DateInput): Date | null {
  const date = value instanceof Date ? value : new Date(value as string | number);
  return Number.isFinite(date.getTime()) ? date : null;
}

function formatWith(format: Intl.DateTimeFormat, value: DateInput, fallback: string | undefined): string {
  if (value === null || value === undefined || value === "") return "";
  const date = dateOf(value);
  if (date) return format.format(date);
  return fallback ?? String(value);
}

const utcDateTime = new Intl.DateTimeFormat("en-US", { timeZone: "UTC", month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });
const utcTime = new Intl.DateTimeFormat("en-US", { timeZone: "UTC", hour: "numeric", minute: "2-digit" });

export function formatDateTimeUtc(value: DateInput, invalid?: string): string {
  return formatWith(utcDateTime, value, invalid);
}

export function formatTimeUtc(value: DateInput, invalid?: string): string {
  return formatWith(utcTime, value, invalid);
}

export function formatDateTimeLocal(value: DateInput, fallback?: string): string {
  return formatWith(new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" }), value, fallback);
}

export function formatTimeLocal(value: DateInput, fallback?: string): string {
  return formatWith(new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }), value, fallback);
}
