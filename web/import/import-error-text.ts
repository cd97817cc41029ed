// Control-plane refusals of an import that deserve their own sentence.

const IMPORT_ERROR_TEXTS: ReadonlyArray<readonly [pattern: string, text: string]> = [
  ["holds no conversation", "That session has no conversation to continue."],
  ["needs a Claude Code agent", "Only a Claude Code agent can continue this session."],
  ["session attachments, which are not enabled", "Importing sessions isn't available in this project's region yet."],
  ["provider connection", "Choose the AI account Claude Code uses in this project's settings, then import again."],
  ["already in use", "That upload already started a session. Import the session again."],
];

/** The import's own sentence for an error, or null when none fits. */
export function ImportErrorText(error: unknown): string | null {
  const message = error instanceof Error ? error.message : String(error);
  return IMPORT_ERROR_TEXTS.find(([pattern]) => message.includes(pattern))?.[1] ?? null;
}
