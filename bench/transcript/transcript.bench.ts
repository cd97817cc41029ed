// The transcript reducer replaying a long session in the controller's batches of 50 events, and
// the shell tokeniser on a 100 KB command line, each against the same input at half size in the
// same run. Goal: the full input takes at most 2.5 times the half (linear growth).
import { bench, describe } from "vitest";

import { tokenize } from "../../web/console/transcript/read-only-command-classifier.ts";
import { INITIAL_SESSION_STATE } from "../../web/console/transcript/session-state.ts";
import { reduceEvents } from "../../web/console/transcript/transcript-reducer.ts";
import { batches, longCommand, sessionLog } from "./transcript-inputs.ts";

const NOW = "2026-12-16T04:00:00.000Z";
const fullLog = batches(sessionLog(5_000), 50);
const halfLog = batches(sessionLog(2_500), 50);

function replay(log: readonly (readonly Parameters<typeof reduceEvents>[1][number][])[]): void {
  let state = INITIAL_SESSION_STATE;
  for (const batch of log) state = reduceEvents(state, batch, NOW);
  if (state.transcript.messages.length === 0) throw new Error("nothing replayed");
}

describe("replaying 10,000 messages and 5,000 tool calls (baseline: half the log)", () => {
  bench("half: 5,000 messages", () => replay(halfLog), { iterations: 5, warmupIterations: 1 });
  bench("full: 10,000 messages", () => replay(fullLog), { iterations: 5, warmupIterations: 1 });
});

const fullCommand = longCommand(100_000);
const halfCommand = longCommand(50_000);

describe("tokenising a 100 KB command line (baseline: half the line)", () => {
  bench("half: 50 KB", () => void tokenize(halfCommand), { iterations: 20, warmupIterations: 2 });
  bench("full: 100 KB", () => void tokenize(fullCommand), { iterations: 20, warmupIterations: 2 });
});
