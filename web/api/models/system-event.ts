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
