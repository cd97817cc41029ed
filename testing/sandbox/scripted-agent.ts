// An agent whose turns are data: each prompt plays the script's next turn through the SDK's agent
// context (session updates, permission requests, any other request to the client) and keeps what
// the client answered, so a test can check the answers the agent got.
import { readFileSync } from "node:fs";

import * as acp from "@agentclientprotocol/sdk";

import type { AgentTurn, SandboxAgentScript } from "./sandbox-agent.ts";

type Json = Record<string, unknown>;

export type ScriptStep =
  | { readonly update: Json }
  | { readonly permission: ScriptedPermission }
  | { readonly request: { readonly method: string; readonly params: Json } }
  /** Keeps the turn busy for `ms`, or until the client cancels it. */
  | { readonly hold: { readonly ms: number } };

/** A permission request; without `options` it offers allow once and reject once. */
export interface ScriptedPermission {
  readonly title: string;
  readonly toolCallId: string;
  readonly kind?: string;
  readonly rawInput?: Json;
  readonly options?: readonly { readonly optionId: string; readonly name: string; readonly kind: string }[];
}

const ALLOW_OR_REJECT = [
  { optionId: "allow", name: "Allow", kind: "allow_once" },
  { optionId: "reject", name: "Reject", kind: "reject_once" },
];

function held(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener("abort", () => {
      clearTimeout(timer);
      resolve();
    }, { once: true });
  });
}

export interface ScriptedTurn {
  readonly note?: string;
  readonly steps: readonly ScriptStep[];
}

export interface ScriptedAgent {
  readonly script: SandboxAgentScript;
  /** How many turns were played. */
  readonly played: number;
  /** The client's answers to the script's requests, in order. */
  readonly answers: readonly { readonly method: string; readonly answer: unknown }[];
}

export function readAgentScript(file: string): readonly ScriptedTurn[] {
  return (JSON.parse(readFileSync(file, "utf8")) as { turns: ScriptedTurn[] }).turns;
}

/** Past its last turn the agent says so and ends the turn, rather than replaying one. */
export function scriptedAgent(turns: readonly ScriptedTurn[]): ScriptedAgent {
  const answers: { method: string; answer: unknown }[] = [];
  let played = 0;

  const playStep = async (turn: AgentTurn, step: ScriptStep) => {
    const options = { cancellationSignal: turn.signal };
    if ("update" in step) {
      await turn.client.notify(acp.methods.client.session.update, { sessionId: turn.sessionId, update: step.update } as unknown as acp.SessionNotification);
    } else if ("permission" in step) {
      const { title, toolCallId, kind, rawInput, options: choices = ALLOW_OR_REJECT } = step.permission;
      const answer = await turn.client.request(
        acp.methods.client.session.requestPermission,
        {
          sessionId: turn.sessionId,
          toolCall: { toolCallId, title, ...(kind ? { kind } : {}), ...(rawInput ? { rawInput } : {}) },
          options: choices,
        } as unknown as acp.RequestPermissionRequest,
        options,
      );
      answers.push({ method: acp.methods.client.session.requestPermission, answer });
    } else if ("hold" in step) {
      await held(step.hold.ms, turn.signal);
    } else {
      answers.push({ method: step.request.method, answer: await turn.client.request(step.request.method, step.request.params, options) });
    }
  };

  const prompt = async (turn: AgentTurn): Promise<acp.PromptResponse> => {
    const next = turns[played];
    played += 1;
    const steps: readonly ScriptStep[] = next?.steps ?? [
      { update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: "The script has no more turns." } } },
    ];
    for (const step of steps) {
      if (turn.signal.aborted) return { stopReason: "cancelled" };
      await playStep(turn, step);
    }
    return { stopReason: "end_turn" };
  };

  return {
    script: { prompt },
    get played() {
      return played;
    },
    answers,
  };
}
