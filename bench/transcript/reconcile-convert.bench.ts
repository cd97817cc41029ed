// The containment index built over 10,000 stored messages, against one streaming flush over the
// same history (reconcile, question dedupe, labels, attention entries, and the conversion of the
// one changed message).
// The index is built once per history; a flush must stay far below that cost.
import { bench, describe } from "vitest";

import { lastAgentMessageId, withAttention } from "../../web/console/transcript/attention-entries.ts";
import { createAgentLabeler } from "../../web/console/transcript/live-agent-labels.ts";
import { INITIAL_SESSION_STATE } from "../../web/console/transcript/session-state.ts";
import { agentMessage, conversation, userMessage } from "../../web/console/transcript/test-support/transcript-fixtures.ts";
import { createThreadConverter } from "../../web/console/transcript/thread-converter.ts";
import type { TranscriptMessage } from "../../web/console/transcript/transcript-message.ts";
import { dropAnsweredQuestions, reconcile } from "../../web/console/transcript/transcript-reconciler.ts";

const history = conversation(5_000);
const prompt = userMessage("next task", { id: "live-0" });
let reply = agentMessage(["Working"], { id: "live-1" });
const label = createAgentLabeler();
const convert = createThreadConverter();
// The library converts a message again only when its object changed; so does this flush.
const drawn = new WeakSet<object>();
let flush = 0;

function streamingFlush(): void {
  flush += 1;
  reply = { ...reply, blocks: [{ kind: "text", text: `Working ${flush}` }] };
  const live: TranscriptMessage[] = [prompt, reply];
  const shown = label(dropAnsweredQuestions(reconcile(history, live)), live, {
    harness: "claude-code",
    currentModelId: "opus",
    history,
  });
  const entries = withAttention(shown, INITIAL_SESSION_STATE);
  const context = {
    permissions: INITIAL_SESSION_STATE.permissions,
    decisions: INITIAL_SESSION_STATE.decisions,
    lastAssistantId: lastAgentMessageId(shown),
    turnActive: true,
    lastStopReason: null,
  };
  for (const entry of entries) {
    if (drawn.has(entry)) continue;
    convert(entry, context);
    drawn.add(entry);
  }
}

describe("reconcile and convert at 10,000 stored messages", () => {
  bench("containment index build (a new history)", () => {
    reconcile([...history], [prompt]);
  });
  bench("one streaming flush (same history)", streamingFlush, { setup: () => streamingFlush() });
});
