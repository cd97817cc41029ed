import type { AssistantRuntime } from "@assistant-ui/react";
import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { SubmitPromptArgs } from "../../api/actions/run-actions.ts";
import { initialAcpClientState, type AcpClientState } from "../chat/acp-client-options.ts";
import type { AttachSessionApi } from "../chat/attach-session-api.ts";
import { agentMessage, userMessage } from "../transcript/test-support/transcript-fixtures.ts";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import type { SessionControllerInputs } from "./session-controller-types.ts";
import { FakeSessionConnection } from "./test-support/fake-session-connection.ts";
import { FakeWindow } from "./test-support/fake-window.ts";
import { memoryArea } from "./test-support/storage-areas.ts";
import { useSession, type RuntimeFeed, type SessionView } from "./use-session.ts";

beforeEach(() => void vi.useFakeTimers({ now: Date.UTC(2026, 0, 1) }));
afterEach(() => void vi.useRealTimers());

const HISTORY: readonly TranscriptMessage[] = [userMessage("stored prompt", { id: "h1" }), agentMessage(["stored reply"], { id: "h2" })];

interface Mounted {
  view(): SessionView;
  readonly connections: FakeSessionConnection[];
  readonly submits: SubmitPromptArgs[];
  rerender(inputs?: Partial<SessionControllerInputs>, feed?: RuntimeFeed): void;
  runtime(): AssistantRuntime;
  connection(): FakeSessionConnection;
  unmount(): void;
}

function mount(feed?: RuntimeFeed): Mounted {
  const connections: FakeSessionConnection[] = [];
  const submits: SubmitPromptArgs[] = [];
  let latest: SessionView | undefined;
  let id = 0;
  const base: SessionControllerInputs = {
    runId: "r1",
    threadId: "",
    attachSessions: {} as AttachSessionApi,
    createConnection: (options) => {
      const connection = new FakeSessionConnection(options);
      connections.push(connection);
      return connection;
    },
    submitPrompt: async (args) => {
      submits.push(args);
      return { status: "ok", action: { id: `act-${(id += 1)}`, status: "delivered" } };
    },
    recordPermissionDecision: async () => ({}),
    fetchRunStatus: async () => ({ status: "running" }),
    initialRunStatus: "running",
    agentHarness: "claude-code",
  };
  const env = { storage: memoryArea(), events: new FakeWindow(), isOnline: () => true, randomUUID: () => `uuid-${(id += 1)}` };
  function Probe({ inputs, feed: picked }: { inputs: SessionControllerInputs; feed?: RuntimeFeed }) {
    latest = useSession({ ...inputs, history: HISTORY }, { env, ...(picked ? { feed: picked } : {}) });
    return null;
  }
  let inputs = base;
  const view = render(<Probe inputs={inputs} {...(feed ? { feed } : {})} />);
  const mounted: Mounted = {
    view: () => latest!,
    connections,
    submits,
    rerender(next = {}, nextFeed = feed) {
      inputs = { ...inputs, ...next };
      act(() => view.rerender(<Probe inputs={inputs} {...(nextFeed ? { feed: nextFeed } : {})} />));
    },
    runtime: () => latest!.runtime,
    connection: () => connections.at(-1)!,
    unmount: () => view.unmount(),
  };
  return mounted;
}

async function flush(ms = 50): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const ids = (m: Mounted) => m.runtime().thread.getState().messages.map((message) => message.id);

async function send(m: Mounted, text: string): Promise<void> {
  await act(async () => {
    m.runtime().thread.composer.setText(text);
    m.runtime().thread.composer.send();
    await vi.advanceTimersByTimeAsync(0);
  });
}

async function agentSays(m: Mounted, text: string): Promise<void> {
  act(() => m.connection().callbacks.onMessageDelta?.({ role: "assistant", text, messageId: "live-reply" }));
  await flush();
}

describe("useSession", () => {
  it("draws history and the live turn through the runtime, and feeds it only what a view picks", async () => {
    const m = mount();
    await flush(0);
    act(() => m.connection().phase("ready"));
    await send(m, "next");
    await agentSays(m, "live reply");
    expect(ids(m)).toEqual(["h1", "h2", expect.any(String), expect.any(String)]);
    expect(m.view().thread.shown.map((message) => message.id)).toEqual(ids(m));
    expect(m.view().thread.shown[2]?.messageId).toBe("client-action:uuid-1");
    expect(m.runtime().thread.getState().isRunning).toBe(true);

    // A view that draws stored history itself hands the runtime the live turn alone.
    const liveOnly: RuntimeFeed = (entries) => entries.slice(HISTORY.length);
    const all = ids(m);
    m.rerender({}, liveOnly);
    expect(ids(m)).toEqual(all.slice(2));
    expect(m.view().thread.entries).toHaveLength(4);
    expect(m.connections).toHaveLength(1);
  });

  it("sends through the library's queue: at once when idle, after the turn while busy, at once again with durable delivery", async () => {
    const m = mount();
    await flush(0);
    act(() => m.connection().phase("ready"));
    await send(m, "first");
    expect(m.submits.map((s) => [s.prompt, s.kind])).toEqual([["first", undefined]]);
    await agentSays(m, "working");
    await act(async () => {
      m.view().queue!.adapter.enqueue({ role: "user", content: [{ type: "text", text: "second" }] } as never);
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(m.submits).toHaveLength(1);
    expect(m.view().queue!.adapter.items.map((item) => item.prompt)).toEqual(["second"]);
    act(() => m.connection().callbacks.onTurnEnded?.("end_turn", undefined));
    await flush();
    expect(m.submits.map((s) => s.prompt)).toEqual(["first", "second"]);

    act(() => m.connection().callbacks.onStateChange?.({ ...initialAcpClientState, midTurnDelivery: "next_step" } as AcpClientState));
    await agentSays(m, "more work");
    await send(m, "third");
    expect(m.submits.at(-1)).toMatchObject({ prompt: "third", kind: "steer", interruptActiveTurn: false });
  });

  it("stops the turn through the runtime's cancel and keeps one controller across new callbacks", async () => {
    const m = mount();
    await flush(0);
    act(() => m.connection().phase("ready"));
    await agentSays(m, "working");
    await act(async () => {
      m.runtime().thread.cancelRun();
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(m.connection().callsOf("cancelTurn")).toHaveLength(1);
    expect(m.view().snapshot?.stopPending).toBe(true);

    // A new submit function reaches the controller without a new channel.
    const later: SubmitPromptArgs[] = [];
    m.rerender({ submitPrompt: async (args) => (later.push(args), { status: "ok", action: { id: "late", status: "delivered" } }) });
    act(() => m.connection().callbacks.onTurnEnded?.("cancelled", undefined));
    await flush();
    await send(m, "after");
    expect(later.map((s) => s.prompt)).toEqual(["after"]);
    expect(m.connections).toHaveLength(1);

    // A new thread is a new controller and channel; the old one is closed.
    m.rerender({ threadId: "th2" });
    await flush(0);
    expect(m.connections).toHaveLength(2);
    expect(m.connections[0]?.disposed).toBe(true);
    m.unmount();
    expect(m.connections[1]?.disposed).toBe(true);
  });

  it("answers a tool approval from the thread view", async () => {
    const m = mount();
    await flush(0);
    act(() => m.connection().phase("ready"));
    act(() => {
      m.connection().callbacks.onToolCall?.({ toolCallId: "call-1", title: "Run", kind: "execute", status: "pending", raw: {} });
      m.connection().callbacks.onPermissionRequest?.({
        requestId: 7,
        toolCallId: "call-1",
        title: "Run",
        options: [{ optionId: "ok", name: "Allow", kind: "allow_once" }],
        raw: {},
        forcePrompt: false,
      });
    });
    await flush();
    const withTool = m.runtime().thread.getState().messages.find((message) => message.content.some((part) => part.type === "tool-call"));
    await act(async () => {
      await m.runtime().thread.getMessageById(withTool!.id).getMessagePartByToolCallId("call-1").respondToToolApproval({ approved: true });
    });
    expect(m.connection().callsOf("respondPermission")).toEqual([[7, { outcome: "selected", optionId: "ok" }]]);
  });
});
