// ACP updates as a real adapter writes them (fixtures/acp-updates.json, made by
// fixtures/generate-acp-updates.mjs from tool_use and tool_result blocks), turned into chat
// events the way the chat client reports "session/update", then folded by the reducer.
import { planEntriesOf, subagentOf } from "../../web/console/chat/index.ts";
import type { JsonObject } from "../../web/console/chat/json-values.ts";
import { INITIAL_SESSION_STATE, type ChatEvent, type SessionState } from "../../web/console/transcript/session-state.ts";
import { reduceEvents } from "../../web/console/transcript/transcript-reducer.ts";

import recorded from "./fixtures/acp-updates.json";

const NOW = "2026-12-16T04:00:00.000Z";
const fixtures = recorded as unknown as Record<
  string,
  { update: JsonObject }[]
>;

function text(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** The chat event of one "session/update", as the chat client reports it. */
function eventOf(update: JsonObject): ChatEvent | undefined {
  const toolCallId = text(update.toolCallId) ?? "";
  const subagent = subagentOf(update);
  switch (update.sessionUpdate) {
    case "tool_call":
      return {
        kind: "tool_call",
        call: {
          toolCallId,
          title: text(update.title) ?? "Tool call",
          ...(text(update.kind) ? { kind: update.kind as string } : {}),
          status: text(update.status) ?? "pending",
          raw: update,
          ...(subagent ? { subagent } : {}),
        },
      };
    case "tool_call_update":
      return {
        kind: "tool_call_update",
        update: {
          toolCallId,
          status: text(update.status) ?? "",
          ...(text(update.title) ? { title: update.title as string } : {}),
          raw: update,
          ...(subagent ? { subagent } : {}),
        },
      };
    case "plan":
      return {
        kind: "plan",
        plan: {
          entries: planEntriesOf(update.entries),
          source: "native",
        },
      };
    default:
      return undefined;
  }
}

export const ACP_FIXTURE_NAMES = Object.keys(fixtures);

/** The fixtures' updates folded in order into one session state; a name without events throws. */
export function replayAcpFixture(names: readonly string[]): SessionState {
  const events = names.flatMap((name) => {
    const found = (fixtures[name] ?? []).flatMap(({ update }) => {
      const event = eventOf(update);
      return event ? [event] : [];
    });
    if (found.length === 0) throw new Error(`the ACP fixture "${name}" holds no events`);
    return found;
  });
  return reduceEvents(INITIAL_SESSION_STATE, events, NOW);
}
