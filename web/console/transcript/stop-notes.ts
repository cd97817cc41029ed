// The system notes that follow a turn which ended other than normally.
import type { TranscriptMessage, TranscriptTone } from "./transcript-message.ts";

export interface StopNote {
  readonly text: string;
  readonly tone: TranscriptTone;
}

const STOP_NOTES: Readonly<Record<string, StopNote>> = {
  max_tokens: { text: "The response stopped at the model's token limit.", tone: "warning" },
  max_turn_requests: { text: "The response stopped after reaching its request budget.", tone: "warning" },
  refusal: { text: "The agent declined this request.", tone: "error" },
  cancelled: { text: "The turn was cancelled.", tone: "warning" },
};

export const INTERRUPTION_NOTE_TEXT =
  "This turn didn't finish: the sandbox stopped while the agent was working. Everything above is what it did up to that point.";

/** The stored stop reasons that can carry a note, as the live channel spells them. */
export const STORED_STOP_REASONS = ["end_turn", "max_tokens", "max_turn_requests", "refusal", "cancelled"] as const;

export function stopNote(stopReason: string, detail?: string): StopNote | undefined {
  if (stopReason === "error") {
    const trimmed = detail?.trim() ?? "";
    return {
      text: trimmed === "" ? "The turn ended with an error." : `The turn ended with an error: ${trimmed}`,
      tone: "error",
    };
  }
  return Object.hasOwn(STOP_NOTES, stopReason) ? STOP_NOTES[stopReason] : undefined;
}

type StoredMessage = Pick<TranscriptMessage, "id" | "createdAt">;

function noteMessage(id: string, note: StopNote, createdAt: string): TranscriptMessage {
  return { id, author: "system", blocks: [{ kind: "text", text: note.text }], createdAt, tone: note.tone };
}

/** The note after a stored message whose turn stopped early, if its reason gives one. */
export function storedStopNote(message: StoredMessage, stopReason: string): TranscriptMessage | undefined {
  const note = stopReason === "error" ? undefined : stopNote(stopReason);
  return note && noteMessage(`${message.id}:stop`, note, message.createdAt);
}

/** The note after a stored message cut short by a stopped sandbox. */
export function storedInterruptionNote(message: StoredMessage): TranscriptMessage {
  return noteMessage(`${message.id}:interrupted`, { text: INTERRUPTION_NOTE_TEXT, tone: "warning" }, message.createdAt);
}

export function hasPartialMessage(messages: readonly TranscriptMessage[]): boolean {
  return messages.some((message) => message.partial === true);
}
