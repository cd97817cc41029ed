// An agent whose turns are chosen by the prompt's text; it records what each scenario got back
// from the page (the user's answer, or the error that ended it), per prompt.
import type { ChatSandboxOptions } from "../../testing/sandbox/chat-sandbox.ts";
import type { AgentTurn } from "../../testing/sandbox/sandbox-agent.ts";

export type Scenario = (turn: AgentTurn) => Promise<unknown>;

export function scenarioAgent(scenarios: Readonly<Record<string, Scenario>>) {
  const replies = new Map<string, unknown[]>();
  const repliesTo = (prompt: string) => replies.get(prompt) ?? [];
  const agent: NonNullable<ChatSandboxOptions["agent"]> = {
    prompt: async (turn) => {
      const scenario = Object.hasOwn(scenarios, turn.text) ? scenarios[turn.text] : undefined;
      if (!scenario) return { stopReason: "end_turn" };
      const answer = await scenario(turn).catch((failure: unknown) => ({ error: String(failure) }));
      replies.set(turn.text, [...repliesTo(turn.text), answer]);
      return { stopReason: "end_turn" };
    },
  };
  return { agent, repliesTo };
}
