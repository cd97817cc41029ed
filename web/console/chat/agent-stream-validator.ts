import { isNonNegativeSafeInteger, isObject, nonEmptyText, type JsonObject } from "./json-values.ts";

export const AGENT_STREAM_EVENT_TYPES = [
  "runtime.ready",
  "runtime.snapshot",
  "runtime.child_restarted",
  "session.status",
  "message.delta",
  "thinking.delta",
  "tool.call",
  "tool.result",
  "command.catalog",
  "plan.update",
  "goal.update",
  "subagent.update",
  "usage.update",
  "file.change",
  "ports.update",
  "permission.request",
  "elicitation.request",
  "controller.changed",
  "action.status",
  "turn.completed",
  "run.failure",
] as const;

export type AgentStreamEventType = (typeof AGENT_STREAM_EVENT_TYPES)[number];

export interface AgentStreamFrame {
  readonly version: 1;
  readonly type: AgentStreamEventType;
  readonly runtimeSessionId: string;
  readonly runId: string;
  readonly threadId: string;
  readonly assignmentGeneration: number;
  readonly timestamp: string;
  readonly payload: JsonObject;
  readonly seq: number;
  readonly eventId: string;
}

export class AgentStreamProtocolError extends Error {
  override readonly name = "AgentStreamProtocolError";
}

const KNOWN_TYPES: ReadonlySet<string> = new Set(AGENT_STREAM_EVENT_TYPES);
const TEXT_KEYS = ["type", "runtimeSessionId", "runId", "threadId"] as const;

function fail(sentence: string): never {
  throw new AgentStreamProtocolError(sentence);
}

/** Checks one agent-stream frame, in a fixed order so the first fault found is the one named. */
export function validateAgentStreamFrame(frame: unknown): AgentStreamFrame {
  if (!isObject(frame)) fail("Agent stream frame must be an object.");
  if (frame.version !== 1) fail("Unsupported agent stream version.");
  for (const key of TEXT_KEYS) {
    if (nonEmptyText(frame[key]) === undefined) fail(`Agent stream frame has an invalid ${key}.`);
  }
  if (!isNonNegativeSafeInteger(frame.assignmentGeneration)) fail("Agent stream frame has an invalid assignmentGeneration.");
  const timestamp = nonEmptyText(frame.timestamp);
  if (timestamp === undefined || !Number.isFinite(Date.parse(timestamp))) fail("Agent stream frame has an invalid timestamp.");
  if (!isObject(frame.payload)) fail("Agent stream frame payload must be an object.");
  if (!KNOWN_TYPES.has(frame.type as string)) fail("Unknown agent stream event type.");
  if (!isNonNegativeSafeInteger(frame.seq)) fail("Agent stream event has an invalid seq.");
  if (nonEmptyText(frame.eventId) === undefined) fail("Agent stream event has an invalid eventId.");
  return frame as unknown as AgentStreamFrame;
}

export const AgentStreamValidator = { validate: validateAgentStreamFrame } as const;
