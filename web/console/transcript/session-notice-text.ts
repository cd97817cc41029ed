// The wording of the system notes the session controller adds for the chat channel's notices.
import type { SessionNotice } from "../chat/acp-events.ts";
import type { TranscriptTone } from "./transcript-message.ts";

/** What the notes read of a session notice of the chat channel. */
export type SessionNoticeFields = Pick<SessionNotice, "level" | "code" | "serverName" | "rule" | "requested" | "allowed">;

/** Words an organisation's guardrail refusal (its rule, what was requested and what is allowed). */
export type GuardrailExplanation = (notice: SessionNoticeFields) => string | undefined;

export interface NoteText {
  readonly text: string;
  readonly tone: TranscriptTone;
}

export const SessionNoticeTexts = Object.freeze({
  modeRejected: "The agent didn't switch modes.",
  serverInitFailure: (server: string) => `${server} didn't start, so its tools aren't available.`,
  serverNeedsAuthorization: (server: string) => `${server} needs authorization, so its tools aren't available.`,
  anyOther: "Something went wrong in the session.",
  refusedReason: "The agent did not accept this message.",
});

const PROMPT_QUOTE_LIMIT = 80;

function serverPart(notice: SessionNoticeFields): string {
  const name = notice.serverName?.trim() ?? "";
  return name === "" ? "One of the agent's MCP servers" : `The ${name} MCP server`;
}

const NOTICE_TEXTS: Readonly<Record<string, (notice: SessionNoticeFields, guardrail?: GuardrailExplanation) => string | undefined>> = {
  mode_rejected: () => SessionNoticeTexts.modeRejected,
  mcp_server_init_failure: (notice) => SessionNoticeTexts.serverInitFailure(serverPart(notice)),
  mcp_oauth_request: (notice) => SessionNoticeTexts.serverNeedsAuthorization(serverPart(notice)),
  guardrail_refused: (notice, guardrail) => guardrail?.(notice),
};

export function sessionNoticeText(notice: SessionNoticeFields, guardrail?: GuardrailExplanation): NoteText {
  const text = Object.hasOwn(NOTICE_TEXTS, notice.code) ? NOTICE_TEXTS[notice.code]?.(notice, guardrail) : undefined;
  return { text: text || SessionNoticeTexts.anyOther, tone: notice.level === "error" ? "error" : "warning" };
}

/** The note for a prompt the agent refused: the prompt quoted, then the reason. */
export function refusedPromptText(prompt: string, serverMessage?: string): string {
  const reason = serverMessage?.trim() || SessionNoticeTexts.refusedReason;
  const collapsed = prompt.replace(/\s+/g, " ").trim();
  if (collapsed === "") return `Not sent. ${reason}`;
  const characters = Array.from(collapsed);
  const quoted =
    characters.length > PROMPT_QUOTE_LIMIT ? `${characters.slice(0, PROMPT_QUOTE_LIMIT - 1).join("")}…` : collapsed;
  return `Not sent: "${quoted}". ${reason}`;
}

/** The texts the session controller takes for its refused-prompt and session-notice notes. */
export function noticeTexts(guardrail?: GuardrailExplanation) {
  return {
    refusedPromptNote: (prompt: string, message: string | undefined) => refusedPromptText(prompt, message),
    sessionNoticeText: (notice: SessionNoticeFields) => sessionNoticeText(notice, guardrail).text,
  };
}
