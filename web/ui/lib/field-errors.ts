/** A field's error texts as shown: trimmed, without blanks or repeats, in first-seen order. */
export function fieldErrorLines(messages: readonly (string | null | undefined)[]): string[] {
  const seen = new Set<string>();
  for (const message of messages) {
    const text = message?.trim();
    if (text) seen.add(text);
  }
  return [...seen];
}
