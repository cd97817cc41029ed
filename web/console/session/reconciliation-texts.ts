import type { SessionNotice } from "../chat/acp-events.ts";

/** The wording of the notes the controller adds for refused prompts and session notices. */
export interface ReconciliationTexts {
  refusedPromptNote(prompt: string, message: string | undefined): string;
  sessionNoticeText(notice: SessionNotice): string;
}
