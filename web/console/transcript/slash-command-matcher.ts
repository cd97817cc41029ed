// Slash commands in the composer: what the draft asks for, which commands match, and what a
// sent "/word" means.

export interface NamedCommand {
  readonly name: string;
  readonly description?: string;
}

/** The lower-cased query of a draft that is a slash and nothing but non-blank characters. */
export function slashQuery(text: string): string | undefined {
  const match = /^\/(\S*)$/.exec(text);
  return match ? (match[1] as string).toLowerCase() : undefined;
}

export function commandName(command: NamedCommand): string {
  return command.name.replace(/^\/+/, "");
}

/** Prefix matches first, then name or description containing the query; each in the agent's order. */
export function matchCommands<T extends NamedCommand>(commands: readonly T[], query: string, limit = 50): T[] {
  if (query === "") return commands.slice(0, limit);
  const needle = query.toLowerCase();
  const prefixed: T[] = [];
  const containing: T[] = [];
  for (const command of commands) {
    const name = commandName(command).toLowerCase();
    if (name.startsWith(needle)) prefixed.push(command);
    else if (name.includes(needle) || (command.description ?? "").toLowerCase().includes(needle)) containing.push(command);
  }
  return [...prefixed, ...containing].slice(0, limit);
}

export function completionText(command: NamedCommand): string {
  return `/${commandName(command)} `;
}

const TEST_WORD = /\btests?\b/;
const FAILURE_WORD = /\b(?:fail|failed|failure|failures|failing)\b/;

/** A short label for why a check failed. */
export function failureLabel(reason: string): string {
  const words = reason.toLowerCase().replace(/[_-]/g, " ");
  return TEST_WORD.test(words) && FAILURE_WORD.test(words) ? "Tests failed" : "Failed";
}
