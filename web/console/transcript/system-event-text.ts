import type { SystemEvent } from "./transcript-message.ts";

const QUIET_KINDS: ReadonlySet<string> = new Set(["compacted", "compaction_failed", "session_resumed"]);

function trimmedText(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function decodeMetadata(metadataJson: Uint8Array | string): unknown {
  const bytes =
    typeof metadataJson === "string" ? Uint8Array.from(atob(metadataJson), (char) => char.charCodeAt(0)) : metadataJson;
  return JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
}

function readEvent(value: unknown): SystemEvent | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const event = value as Record<string, unknown>;
  const kind = trimmedText(event["kind"]);
  if (QUIET_KINDS.has(kind)) return { kind: kind as "compacted" | "compaction_failed" | "session_resumed" };
  if (kind === "mode_changed") {
    const modeId = trimmedText(event["modeId"]);
    if (modeId === "") return undefined;
    const modeName = trimmedText(event["modeName"]);
    return { kind, modeId, ...(modeName === "" ? {} : { modeName }) };
  }
  if (kind === "question_answered") {
    const question = trimmedText(event["question"]);
    if (question === "") return undefined;
    const answer = trimmedText(event["answer"]);
    const given = trimmedText(event["outcome"]);
    const outcome = given === "expired" ? "expired" : given === "answered" && answer !== "" ? "answered" : "cancelled";
    const options = Array.isArray(event["options"])
      ? event["options"].filter((option): option is string => typeof option === "string").map((option) => option.trim())
      : [];
    return {
      kind,
      question,
      outcome,
      ...(outcome === "answered" ? { answer } : {}),
      ...(options.length > 0 ? { options } : {}),
    };
  }
  return undefined;
}

/** The system event a stored block's metadata carries under mirtolex.event, if any. */
export function parseSystemEvent(metadataJson: Uint8Array | string): SystemEvent | undefined {
  try {
    const metadata = decodeMetadata(metadataJson) as { mirtolex?: { event?: unknown } } | null;
    return readEvent(metadata?.mirtolex?.event);
  } catch {
    return undefined;
  }
}

export function eventKey(event: SystemEvent): string {
  switch (event.kind) {
    case "mode_changed":
      return `mode_changed:${event.modeId}`;
    case "question_answered":
      return `question_answered:${event.question}:${event.outcome}:${event.answer ?? ""}`;
    default:
      return event.kind;
  }
}

/** "planMode" → "Plan mode", "bypass_permissions" → "Bypass permissions". */
function readableModeId(modeId: string): string {
  const words = modeId
    .replace(/([a-z])([A-Z])/g, "$1 $2")
    .replace(/[-_]+/g, " ")
    .trim()
    .toLowerCase();
  if (words === "") return modeId;
  return words.charAt(0).toUpperCase() + words.slice(1);
}

const MINUTE_MS = 60_000;

function plural(count: number, unit: string): string {
  return `${count} ${unit}${count === 1 ? "" : "s"}`;
}

/** A resume gap in words: minutes under an hour, hours under two days, else days. */
export function gapText(gapMs: number): string {
  const minutes = Math.round(gapMs / MINUTE_MS);
  if (minutes < 60) return plural(minutes, "minute");
  const hours = Math.round(minutes / 60);
  if (hours < 48) return plural(hours, "hour");
  return `${Math.round(hours / 24)} days`;
}

export function answerText(event: SystemEvent): string {
  if (event.kind !== "question_answered") return "";
  if (event.outcome === "answered") return `Answered: ${event.answer ?? ""}`;
  if (event.outcome === "expired") return "No answer before the question timed out";
  return "The question was withdrawn";
}

export function eventText(event: SystemEvent, options: { readonly gapMs?: number } = {}): string {
  switch (event.kind) {
    case "mode_changed":
      return `Mode changed to ${event.modeName ?? readableModeId(event.modeId)}`;
    case "compacted":
      return "Conversation compacted";
    case "compaction_failed":
      return "Conversation not compacted";
    case "session_resumed": {
      const gapMs = options.gapMs;
      return gapMs !== undefined && Number.isFinite(gapMs) && gapMs >= MINUTE_MS
        ? `Session resumed after ${gapText(gapMs)}`
        : "Session resumed";
    }
    case "question_answered":
      return answerText(event);
  }
}
