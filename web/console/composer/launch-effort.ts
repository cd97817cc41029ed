// Applies the effort picked on the launch page once the agent offers efforts: tried on each new
// combination of chat state, phase and turn activity, at most three times.

import type { AcpClientState } from "../chat/acp-state.ts";
import type { LaunchEffortStore } from "../launch/launch-effort-store.ts";

export const LAUNCH_EFFORT_ATTEMPTS = 3;

export interface LaunchEffortInput {
  readonly chatState: Pick<AcpClientState, "effortState">;
  readonly phase: string;
  readonly turnActive: boolean;
}

export class LaunchEffortRunner {
  #successes = 0;
  #done = false;
  #last: LaunchEffortInput | null = null;

  constructor(
    private readonly runId: string,
    private readonly store: LaunchEffortStore,
    /** Answers false when the effort could not be set. */
    private readonly apply: (effortId: string) => boolean | void,
  ) {}

  /** A manual pick wins over the launch page's. */
  cancel(): void {
    this.#done = true;
    this.store.remove(this.runId);
  }

  observe(input: LaunchEffortInput): void {
    if (this.#done) return;
    const last = this.#last;
    if (last && last.chatState === input.chatState && last.phase === input.phase && last.turnActive === input.turnActive) return;
    this.#last = input;
    const stored = this.store.read(this.runId);
    const efforts = input.chatState.effortState;
    if (stored === "") return this.cancel();
    if (!efforts || efforts.availableEfforts.length === 0) return;
    if (efforts.currentEffortId === stored || !efforts.availableEfforts.some((effort) => effort.id === stored)) return this.cancel();
    if (input.turnActive) return;
    if (this.apply(stored) === false) return;
    this.#successes += 1;
    if (this.#successes >= LAUNCH_EFFORT_ATTEMPTS) this.cancel();
  }
}
