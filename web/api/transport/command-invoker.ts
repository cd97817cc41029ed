import { pageCommandTrail } from "../../diagnostics/page-command-trail.ts";

/** Calls one of the shell's named commands; a rejection carries the command's error sentence. */
export type CommandInvoker = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

/** The shell's bridge through the page's command trail, so a failed call leaves a breadcrumb. */
export const bridgeInvoker: CommandInvoker = (name, args = {}) => pageCommandTrail.invokeCommand(name, args);

/** The text of a failure, whether the bridge rejected with a sentence or an Error. */
export function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
