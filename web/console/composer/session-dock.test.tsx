// The dock over a real session controller whose chat connection is a recording fake.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Profiler } from "react";
import { afterEach, describe, expect, it } from "vitest";

import { initialAcpClientState, type AcpClientState } from "../chat/acp-state.ts";
import { startController, type ControllerHarness } from "../session/test-support/controller-harness.ts";
import { memoryArea } from "../session/test-support/storage-areas.ts";
import { launchEffortStore } from "../launch/launch-effort-store.ts";
import { SessionDock } from "./session-dock.tsx";
import { draftArea } from "./test-support/draft-area.ts";

const live: ControllerHarness[] = [];
afterEach(() => {
  cleanup();
  for (const h of live.splice(0)) h.controller.dispose();
});


const withCommands: AcpClientState = {
  ...initialAcpClientState,
  commands: [
    { name: "compact", description: "Compact the conversation" },
    { name: "review", description: "Review changes", inputHint: "what to review" },
  ],
  modeState: {
    currentModeId: "default",
    availableModes: [
      { id: "default", name: "Default" },
      { id: "acceptEdits", name: "Accept edits" },
    ],
  },
};

async function mount(state: AcpClientState = withCommands, launch?: ReturnType<typeof launchEffortStore>) {
  const h = startController();
  live.push(h);
  const view = render(
    <SessionDock
      chat={h.controller}
      projectId="p1"
      runId="r1"
      me="me"
      platform="Linux x86_64"
      coarsePointer={false}
      draftOptions={{ storage: draftArea(), now: () => 1_000 }}
      {...(launch ? { launchEffort: launch } : {})}
    />,
  );
  act(() => {
    h.connection.phase("ready");
    h.connection.callbacks.onStateChange?.(state);
  });
  await act(async () => {});
  const box = screen.getByRole("textbox", { name: "Message" }) as HTMLTextAreaElement;
  return { h, view, box };
}

function type(box: HTMLTextAreaElement, text: string) {
  fireEvent.change(box, { target: { value: text, selectionStart: text.length } });
}

function press(box: HTMLTextAreaElement, code: string, init: KeyboardEventInit = {}) {
  fireEvent.keyDown(box, { code, key: code, ...init });
}

async function startTurn(h: ControllerHarness) {
  act(() => h.connection.callbacks.onMessageDelta?.({ role: "assistant", text: "working" }));
  await waitFor(() => expect(h.controller.getSnapshot().turnActive).toBe(true));
}

describe("SessionDock while a reply streams", () => {
  it("draws nothing again for reply text, and again when what it shows changes", async () => {
    const h = startController();
    live.push(h);
    let commits = 0;
    render(
      <Profiler id="dock" onRender={() => void (commits += 1)}>
        <SessionDock chat={h.controller} projectId="p1" runId="r1" me="me" platform="Linux x86_64" coarsePointer={false} draftOptions={{ storage: draftArea(), now: () => 1_000 }} />
      </Profiler>,
    );
    act(() => {
      h.connection.phase("ready");
      h.connection.callbacks.onStateChange?.(withCommands);
    });
    await startTurn(h);
    await act(async () => {});
    const before = commits;
    const replyText = () => {
      const last = h.controller.getSnapshot().state.transcript.messages.at(-1);
      return last?.blocks.map((block) => (block.kind === "text" ? block.text : "")).join("") ?? "";
    };
    for (const chunk of [" on", " and", " on"]) {
      act(() => h.connection.callbacks.onMessageDelta?.({ role: "assistant", text: chunk }));
      await waitFor(() => expect(replyText()).toMatch(new RegExp(`${chunk}$`)));
    }
    await act(async () => {});
    expect(replyText()).toBe("working on and on");
    expect(commits).toBe(before);
    act(() => h.connection.callbacks.onStateChange?.({ ...withCommands, commands: [] }));
    await act(async () => {});
    expect(commits).toBeGreaterThan(before);
  });
});

describe("SessionDock", () => {
  it("sends the trimmed draft as a run action and empties the box", async () => {
    const { h, box } = await mount();
    type(box, "  hello there  ");
    press(box, "Enter");
    await waitFor(() => expect(h.submits.map((s) => [s.prompt, s.interruptActiveTurn])).toEqual([["hello there", false]]));
    expect(box.value).toBe("");
  });

  it("a rejected send puts the text back, before what was typed since, on its own line", async () => {
    const { h, box } = await mount();
    let release: () => void = () => {};
    h.controller.send = (() => new Promise((resolve) => (release = () => resolve(false)))) as typeof h.controller.send;
    type(box, "first");
    press(box, "Enter");
    await waitFor(() => expect(box.value).toBe(""));
    type(box, "second");
    await act(async () => release());
    await waitFor(() => expect(box.value).toBe("first\nsecond"));
    expect(screen.getByText("Couldn’t send. Your message is back in the box.")).toBeTruthy();
  });

  it("Tab completes a partial command; Enter on the exact command without a hint sends it", async () => {
    const { h, box } = await mount();
    type(box, "/com");
    expect(screen.getByRole("listbox", { name: "Available slash commands" })).toBeTruthy();
    press(box, "Tab");
    expect(box.value).toBe("/compact ");
    expect(h.submits).toEqual([]);
    type(box, "/compact");
    press(box, "Enter");
    await waitFor(() => expect(h.submits.map((s) => s.prompt)).toEqual(["/compact"]));
  });

  it("Escape during a turn stops it only with an empty box", async () => {
    const { h, box } = await mount();
    await startTurn(h);
    type(box, "keep this");
    press(box, "Escape");
    expect(h.connection.callsOf("cancelTurn")).toEqual([]);
    expect(box.value).toBe("keep this");
    type(box, "");
    press(box, "Escape");
    expect(h.connection.callsOf("cancelTurn")).toHaveLength(1);
  });

  it("Ctrl+Enter during a turn interrupts and sends", async () => {
    const { h, box } = await mount();
    await startTurn(h);
    type(box, "now please");
    press(box, "Enter", { ctrlKey: true });
    await waitFor(() => expect(h.submits.map((s) => [s.prompt, s.interruptActiveTurn])).toEqual([["now please", true]]));
  });

  it("Shift+Tab moves to the next mode", async () => {
    const { h, box } = await mount();
    press(box, "Tab", { shiftKey: true });
    expect(h.connection.callsOf("setMode")).toEqual([["acceptEdits"]]);
  });

  it("ArrowUp at the start recalls the last prompt; ArrowDown brings the draft back; mid-line does nothing", async () => {
    const { h, box } = await mount();
    act(() => h.connection.callbacks.onMessageDelta?.({ role: "user", text: "earlier prompt", authorUserId: "me" }));
    await waitFor(() => expect(h.controller.getSnapshot().state.transcript.messages.length).toBeGreaterThan(0));
    type(box, "draft");
    fireEvent.select(box, { target: { selectionStart: 2 } });
    press(box, "ArrowUp");
    expect(box.value).toBe("draft");
    fireEvent.select(box, { target: { selectionStart: 0 } });
    press(box, "ArrowUp");
    expect(box.value).toBe("earlier prompt");
    fireEvent.select(box, { target: { selectionStart: box.value.length } });
    press(box, "ArrowDown");
    expect(box.value).toBe("draft");
  });

  it("applies the launch effort and a manual pick would clear it", async () => {
    const area = memoryArea({ "mirtolex:launch-effort:r1": "high" });
    const { h } = await mount(
      {
        ...withCommands,
        effortState: { transport: "config", currentEffortId: "low", availableEfforts: [{ id: "low", name: "Low" }, { id: "high", name: "High" }] },
      },
      launchEffortStore(area),
    );
    await waitFor(() => expect(h.connection.callsOf("setEffort")).toEqual([["high"]]));
  });
});
