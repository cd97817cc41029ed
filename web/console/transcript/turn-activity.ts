// Whether the agent is working, and what started its turn.

export type TurnPhase = "idle" | "active";
export type TurnOrigin = "none" | "prompt" | "agent";

export type TurnActivityEvent =
  | { readonly kind: "prompt_sent" }
  | { readonly kind: "delta" | "tool_call"; readonly replayed: boolean }
  | { readonly kind: "turn_ended" }
  | { readonly kind: "status"; readonly phase: string };

/** Channel phases in which no turn can be running any more. */
const ENDING_PHASES: ReadonlySet<string> = new Set(["error", "closed", "offline", "reconnecting"]);

export function nextTurn(turn: TurnPhase, activity: TurnActivityEvent): TurnPhase {
  switch (activity.kind) {
    case "prompt_sent":
      return "active";
    case "delta":
    case "tool_call":
      return activity.replayed ? turn : "active";
    case "turn_ended":
      return "idle";
    case "status":
      return ENDING_PHASES.has(activity.phase) ? "idle" : turn;
  }
}

export function nextOrigin(origin: TurnOrigin, activity: TurnActivityEvent): TurnOrigin {
  switch (activity.kind) {
    case "prompt_sent":
      return "prompt";
    case "delta":
    case "tool_call":
      return activity.replayed || origin !== "none" ? origin : "agent";
    case "turn_ended":
      return "none";
    case "status":
      return ENDING_PHASES.has(activity.phase) ? "none" : origin;
  }
}
