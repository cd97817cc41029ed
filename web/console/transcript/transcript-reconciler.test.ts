import { describe, expect, it } from "vitest";

import type { TranscriptMessage } from "./transcript-message.ts";
import {
  agentMessage,
  conversation,
  eventMessage,
  noteMessage,
  plan,
  replayed,
  thought,
  tool,
  userMessage,
} from "./test-support/transcript-fixtures.ts";
import { observeReconciler, reconcile } from "./transcript-reconciler.ts";

type Messages = readonly TranscriptMessage[];

const fix = userMessage("fix the bug");
const fixed = agentMessage(["Found it in parser.ts.", tool("call_1"), "Fixed the bug."]);
const stored: Messages = [userMessage("hello"), agentMessage(["Hi."]), fix, fixed];

interface Case {
  readonly name: string;
  readonly history: Messages;
  readonly live: Messages;
  /** The live messages expected after history. */
  readonly added: (live: Messages) => Messages;
}

const cases: readonly Case[] = [
  {
    name: "a replayed last turn shows once",
    history: stored,
    live: replayed([fix, fixed]),
    added: () => [],
  },
  {
    name: "a replayed last turn split into other messages shows once",
    history: stored,
    live: replayed([
      fix,
      agentMessage(["Found it in parser.ts.", tool("call_1")]),
      agentMessage(["Fixed the bug."]),
    ]),
    added: () => [],
  },
  {
    name: "a replayed turn shows once when the store kept its tool results in a user message",
    history: [
      fix,
      agentMessage(["Found it in parser.ts.", tool("call_1", { status: "pending" })]),
      userMessage([tool("call_1", { title: "Tool result" })], { authorUserId: undefined }),
      agentMessage(["Fixed the bug."]),
    ],
    live: replayed([fix, fixed]),
    added: () => [],
  },
  {
    name: "a live reply under a stored prompt shows",
    history: [...stored, userMessage("and the tests")],
    live: [...replayed([userMessage("and the tests")]), agentMessage(["Tests pass."])],
    added: (live) => [live[1]!],
  },
  {
    name: "the same prompt with a different reply shows both turns",
    history: stored,
    live: [userMessage("fix the bug"), agentMessage(["Something else entirely."])],
    added: (live) => live,
  },
  {
    name: "the same prompt sent again before any reply stays",
    history: [...stored, userMessage("again")],
    live: [userMessage("again")],
    added: (live) => live,
  },
  {
    name: "history stays whole when the live list repeats nothing",
    history: stored,
    live: [userMessage("next task"), agentMessage(["On it."])],
    added: (live) => live,
  },
  {
    name: "replayed turns before new ones are dropped, the new ones kept",
    history: stored,
    live: [...replayed([fix, fixed]), userMessage("next task"), agentMessage(["On it."])],
    added: (live) => live.slice(2),
  },
  {
    name: "a replayed head that continues the last stored turn is dropped",
    history: stored,
    live: replayed([agentMessage(["Found it in parser.ts.", tool("call_1"), "Fixed the bug."])]),
    added: () => [],
  },
  {
    name: "new output that continues the last stored turn stays",
    history: stored,
    live: [agentMessage(["One more thing."])],
    added: (live) => live,
  },
  {
    name: "a head of stored tool calls alone is dropped, new output beside it kept",
    history: stored,
    live: [agentMessage([tool("call_1")]), agentMessage(["Also updated the docs."])],
    added: (live) => [live[1]!],
  },
  {
    name: "a replayed head whose text history holds is dropped",
    history: stored,
    live: [agentMessage([thought("checking")]), agentMessage(["Fixed the bug."], { replayed: true })],
    added: (live) => [live[0]!],
  },
  {
    name: "a replayed plan that history holds is dropped",
    history: [...stored, agentMessage([plan("read", "write")])],
    live: [agentMessage([plan("read", "write")], { replayed: true }), agentMessage([plan("read", "test")], { replayed: true })],
    added: (live) => [live[1]!],
  },
  {
    name: "repeated system events are dropped, one per stored event",
    history: [...stored, eventMessage({ kind: "compacted" })],
    live: [eventMessage({ kind: "compacted" }), eventMessage({ kind: "compacted" }), eventMessage({ kind: "session_resumed" })],
    added: (live) => live.slice(1),
  },
  {
    name: "system events after the first kept prompt stay",
    history: [...stored, eventMessage({ kind: "compacted" })],
    live: [userMessage("next task"), eventMessage({ kind: "compacted" })],
    added: (live) => live,
  },
  {
    name: "a stop note that continues the stored turn is not an agent reply",
    history: [...stored, noteMessage("The turn was cancelled.")],
    live: replayed([fix, fixed, noteMessage("The turn was cancelled.")]),
    added: () => [],
  },
];

describe("TranscriptReconciler.reconcile", () => {
  it.each(cases)("$name", ({ history, live, added }) => {
    const result = reconcile(history, live);
    expect(result.map((message) => message.id)).toEqual([...history, ...added(live)].map((message) => message.id));
  });

  it("keeps the identity of what it does not change", () => {
    const live = [userMessage("next task")];
    expect(reconcile([], live)).toBe(live);
    expect(reconcile(stored, [])).toBe(stored);
    expect(reconcile(stored, replayed([fix, fixed]))).toBe(stored);
    const merged = reconcile(stored, live);
    expect(merged).not.toBe(live);
    expect(merged.slice(0, stored.length)).toEqual(stored);
    expect(reconcile(stored, live)).toBe(merged);
    expect(reconcile(stored, [...live])).not.toBe(merged);
  });

  it("drops a long replayed tail and keeps a long unmatched one", () => {
    const history = conversation(2_000);
    const replay = replayed(history.slice(-1_000));
    expect(reconcile(history, replay)).toBe(history);

    const fresh = conversation(1_000, 2_000);
    const merged = reconcile(history, fresh);
    expect(merged).toHaveLength(history.length + fresh.length);
    expect(merged.at(-1)).toBe(fresh.at(-1));

    const repeatedPrompts = Array.from({ length: 1_000 }, () => userMessage("prompt 1999"));
    expect(reconcile(history, repeatedPrompts)).toHaveLength(history.length + repeatedPrompts.length);
  });

  it("builds the containment index only when a live message may repeat the store, and once per history", () => {
    let builds = 0;
    observeReconciler({ onIndexBuilt: () => (builds += 1) });
    try {
      const history = conversation(50);
      // A fresh prompt and its streaming reply are matched by turns alone.
      let live: Messages = [userMessage("next")];
      for (let flush = 0; flush < 20; flush++) {
        live = [...live, agentMessage([`chunk ${flush}`])];
        expect(reconcile(history, live)).toHaveLength(history.length + live.length);
      }
      expect(builds).toBe(0);

      // Replayed agent messages before the first prompt are looked up in it.
      const head = replayed([agentMessage([tool("call_3")]), agentMessage(["Looking at step 7."])]);
      for (let flush = 0; flush < 20; flush++) {
        live = [...head, userMessage("next"), agentMessage([`chunk ${flush}`])];
        expect(reconcile(history, live)).toHaveLength(history.length + 2);
      }
      expect(builds).toBe(1);
      reconcile([...history, userMessage("stored later")], live);
      expect(builds).toBe(2);
    } finally {
      observeReconciler({});
    }
  });
});
