// The user's earlier prompts, newest first, for recall with ArrowUp.
import {
  isAccountMovedNotice,
  isDelegationQuestion,
  isDelegationResult,
  isReclaimNotice,
  workflowStageOf,
} from "../transcript/system-notice-classifier.ts";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";

export const PROMPT_HISTORY_LIMIT = 100;

export function messageTextBlocks(message: TranscriptMessage): string {
  return message.blocks
    .flatMap((block) => (block.kind === "text" && block.text.trim() !== "" ? [block.text] : []))
    .join("\n\n");
}

export function promptHistory(messages: readonly TranscriptMessage[], me: string | undefined): string[] {
  const texts: string[] = [];
  const seen = new Set<string>();
  for (let index = messages.length - 1; index >= 0 && texts.length < PROMPT_HISTORY_LIMIT; index -= 1) {
    const message = messages[index] as TranscriptMessage;
    if (message.author !== "user") continue;
    const authorless = !message.authorUserId;
    if (!authorless && message.authorUserId !== me) continue;
    if (isReclaimNotice(message) || isAccountMovedNotice(message)) continue;
    // The platform writes these into the thread; they were never typed here.
    if (authorless && (workflowStageOf(message) || isDelegationResult(message) || isDelegationQuestion(message))) continue;
    const text = messageTextBlocks(message);
    if (text.trim() === "" || seen.has(text)) continue;
    seen.add(text);
    texts.push(text);
  }
  return texts;
}
