// How the composer's fork controls start a fork: the session view hands in its fork flow, which
// asks first when the fork has to start the sandbox.
import type { ActionResult, ForkRunArgs } from "../../api/actions/run-actions.ts";

export interface ForkRequest extends ForkRunArgs {
  readonly startsSandbox?: boolean;
  /** The model to continue with, for a handoff. */
  readonly modelId?: string;
  /** Runs with the new run's id before the new session opens. */
  readonly beforeOpen?: (runId: string) => void;
}

/** "cancelled": the user closed the confirmation, or it showed the error itself. */
export type ForkOutcome = ActionResult<{ runId: string }> | { readonly status: "cancelled" };

export type ForkStarter = (request: ForkRequest) => Promise<ForkOutcome>;

export const ForkTexts = {
  failed: "The session could not be forked. Try again.",
  unavailable: "Forking is not available here.",
  hint: "Start a new session with this conversation and the committed work so far",
} as const;

/** Runs a fork and answers the sentence to show on failure, or none. */
export async function runFork(start: ForkStarter, request: ForkRequest): Promise<string | undefined> {
  try {
    const result = await start(request);
    return result.status === "error" ? result.error : undefined;
  } catch {
    return ForkTexts.failed;
  }
}
