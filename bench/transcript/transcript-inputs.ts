// Deterministic inputs for the transcript benchmarks: a session log shaped like a long agent
// run (a prompt, streamed reply chunks, a tool call with its updates, a turn end per turn), and
// a long shell command line.
import type { ChatEvent } from "../../web/console/transcript/session-state.ts";

/** Two messages and one tool call per turn. */
export function sessionLog(turns: number): ChatEvent[] {
  const events: ChatEvent[] = [];
  for (let turn = 0; turn < turns; turn += 1) {
    const toolCallId = `toolu_${turn}`;
    events.push({ kind: "message_delta", delta: { role: "user", text: `Please fix issue ${turn}`, authorUserId: "u1", messageId: `user_${turn}` } });
    for (let chunk = 0; chunk < 3; chunk += 1) {
      events.push({ kind: "message_delta", delta: { role: "assistant", text: `Looking at part ${chunk} of the problem. `, messageId: `msg_${turn}_a` } });
    }
    events.push({
      kind: "tool_call",
      call: {
        toolCallId,
        title: `rg -n "issue${turn}" src`,
        kind: "execute",
        status: "pending",
        raw: { toolCallId, kind: "execute", rawInput: { command: `rg -n "issue${turn}" src`, description: "Search" } },
      },
    });
    events.push({ kind: "tool_call_update", update: { toolCallId, status: "in_progress", raw: { toolCallId, status: "in_progress" } } });
    events.push({
      kind: "tool_call_update",
      update: {
        toolCallId,
        status: "completed",
        raw: { toolCallId, status: "completed", rawOutput: `src/a.ts:${turn}: issue${turn}\nsrc/b.ts:${turn + 1}: issue${turn}` },
      },
    });
    for (let chunk = 0; chunk < 2; chunk += 1) {
      events.push({ kind: "message_delta", delta: { role: "assistant", text: `Fixed part ${chunk}. `, messageId: `msg_${turn}_b` } });
    }
    events.push({ kind: "turn_ended", stopReason: "end_turn", planEmulated: false });
  }
  return events;
}

export function batches<T>(items: readonly T[], size: number): T[][] {
  const result: T[][] = [];
  for (let start = 0; start < items.length; start += size) result.push(items.slice(start, start + size));
  return result;
}

/** A command line of about `bytes` characters: quoted words, substitutions, pipes and redirections. */
export function longCommand(bytes: number): string {
  const pieces = ["git -C repo log --oneline", "| head -5", "&& rg -n 'a|b' \"src dir\"", "2>/dev/null", "; echo \"$(pwd)\"", "|| cat <<< x"];
  const parts: string[] = [];
  let length = 0;
  for (let index = 0; length < bytes; index += 1) {
    const piece = pieces[index % pieces.length] as string;
    parts.push(piece);
    length += piece.length + 1;
  }
  return parts.join(" ");
}
