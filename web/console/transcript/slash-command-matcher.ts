// Slash commands in the composer: what the draft asks for, which commands match, and what a
// sent "/word" means.
import type { AcpClientState } from "../chat/index.ts";
import { planModeOf } from "./mode-choices.ts";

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

export type SlashResolution =
  | { readonly kind: "prompt" }
  | { readonly kind: "plan"; readonly active: boolean }
  | { readonly kind: "mode"; readonly modeId: string }
  | { readonly kind: "config"; readonly configId: string; readonly value: string };

type SlashChatState = Pick<AcpClientState, "commands" | "modeState" | "planMode" | "modelState" | "effortState">;

/** What sending a draft of the form "/word" does: a local action, or a plain prompt. */
export function resolveSlashCommand(chatState: SlashChatState, text: string): SlashResolution {
  const match = /^\/(\S+)\s*$/.exec(text.trim());
  if (!match) return { kind: "prompt" };
  const word = (match[1] as string).toLowerCase();
  const command = chatState.commands.find((candidate) => commandName(candidate).toLowerCase() === word);
  if (!command) return { kind: "prompt" };
  const plan = planModeOf(chatState);
  const action = command.action;
  if (action?.kind === "setMode") {
    return action.modeId === plan.modeId && plan.modeId !== "" ? { kind: "plan", active: true } : { kind: "mode", modeId: action.modeId };
  }
  if (action?.kind === "setConfigOption") {
    if (action.configId === "collaboration_mode") return { kind: "plan", active: action.value === "plan" };
    return { kind: "config", configId: action.configId, value: action.value };
  }
  if (word === "plan" && plan.available) return { kind: "plan", active: !plan.active };
  return { kind: "prompt" };
}
