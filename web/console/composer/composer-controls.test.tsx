// The queue panel, the fork and copy controls, the archived notice and the find bar.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { ArchivedNotice } from "./archived-notice.tsx";
import { readDraft } from "./composer-drafts.ts";
import { ConversationSearchBar } from "./conversation-search-bar.tsx";
import { CopyButton } from "./copy-button.tsx";
import { EditResendButton, ForkButton } from "./fork-button.tsx";
import { MessageQueue } from "./message-queue.tsx";
import { draftArea } from "./test-support/draft-area.ts";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});


describe("MessageQueue", () => {
  it("counts only items that have not failed, and offers each row only its own actions", () => {
    render(
      <MessageQueue
        running="the current prompt"
        queued={[
          { id: "a", text: "first", status: "queued" },
          { id: "b", text: "second", status: "sending" },
          { id: "c", text: "third", status: "failed", error: "refused" },
          { id: "d", text: "someone else's", status: "queued", actionable: false, editable: false, author: "Ada" },
        ]}
        onCancel={() => {}}
        onRetry={() => {}}
        onSendNow={() => {}}
        onEdit={() => {}}
        onMove={() => {}}
      />,
    );
    expect(screen.getByText("Up next · 3 queued · sends when this turn ends")).toBeTruthy();
    expect(screen.getByText("not sent — refused")).toBeTruthy();
    expect(screen.getByText("sending…")).toBeTruthy();
    const names = screen.getAllByRole("button").map((button) => button.getAttribute("aria-label"));
    expect(names.filter((name) => name?.startsWith("Send now"))).toEqual(["Send now: “first”"]);
    expect(names.filter((name) => name?.startsWith("Retry"))).toEqual(["Retry: “third”"]);
    expect(names.filter((name) => name?.startsWith("Remove"))).toEqual(["Remove from the queue: “first”", "Remove from the queue: “third”"]);
    expect((screen.getByRole("button", { name: "Move earlier: “first”" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Move later: “someone else's”" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("says it is paused after a stop", () => {
    render(<MessageQueue queued={[{ id: "a", text: "x", status: "queued" }]} paused />);
    expect(screen.getByText("Up next · 1 queued · paused after stop — send to resume")).toBeTruthy();
  });
});

describe("fork controls", () => {
  it("Edit and resend forks before the message and leaves its text as the new session's draft", async () => {
    const storage = draftArea();
    const start = vi.fn(async (request: { beforeOpen?: (runId: string) => void }) => {
      request.beforeOpen?.("run_new");
      return { status: "ok" as const, runId: "run_new" };
    });
    render(<EditResendButton projectId="p1" runId="r1" forkMessageId="m7" text="fix the bug" startsSandbox={false} startFork={start} draftOptions={{ storage, now: () => 5 }} />);
    fireEvent.click(screen.getByRole("button", { name: "Edit and resend" }));
    await waitFor(() => expect(start).toHaveBeenCalledTimes(1));
    expect(start.mock.calls[0]?.[0]).toMatchObject({ projectId: "p1", runId: "r1", messageId: "m7" });
    expect(readDraft("run_new", 5, { storage })).toBe("fix the bug");
  });

  it("with a message and agents, Fork opens a menu to continue in another agent; a failure is announced", async () => {
    const start = vi.fn(async () => ({ status: "error" as const, error: "The session could not be forked. Try again." }));
    render(
      <ForkButton
        projectId="p1"
        runId="r1"
        messageId="m2"
        startsSandbox={false}
        handoffAgents={[{ id: "ag1", name: "Reviewer", harnessLabel: "Codex" }, { id: "ag2", name: "Plain" }]}
        startFork={start}
      />,
    );
    const button = screen.getByRole("button", { name: "Fork from here" });
    expect(button.getAttribute("title")).toBe("Fork from here, or continue in another agent");
    fireEvent.click(button);
    expect(screen.getAllByRole("menuitem").map((item) => item.textContent)).toEqual(["Fork from here", "Continue in Reviewer (Codex)Codex", "Continue in Plain"]);
    fireEvent.click(screen.getByRole("menuitem", { name: /Continue in Reviewer/ }));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("The session could not be forked. Try again."));
    expect(start).toHaveBeenCalledWith(expect.objectContaining({ messageId: "m2", agentDefinitionId: "ag1" }));
  });

  it("a disabled fork names its reason", () => {
    render(<ForkButton projectId="p1" runId="r1" startsSandbox={false} disabledReason="The sandbox is gone." />);
    const button = screen.getByRole("button", { name: "Fork session" }) as HTMLButtonElement;
    expect([button.disabled, button.title]).toEqual([true, "The sandbox is gone."]);
  });
});

describe("CopyButton", () => {
  it.each([
    ["copied", async () => {}, "Copied", "Copied to clipboard"],
    ["failed", async () => Promise.reject(new Error("denied")), "Failed", "Couldn't copy. Select the text and copy it instead."],
  ])("shows %s, then is idle again after 1,600 ms", async (state, writeText, tooltip, status) => {
    vi.useFakeTimers();
    Object.defineProperty(navigator, "clipboard", { value: { writeText: vi.fn(writeText) }, configurable: true });
    document.execCommand = () => false;
    render(<CopyButton value="abc" />);
    const button = screen.getByRole("button", { name: "Copy" });
    await act(async () => fireEvent.click(button));
    expect([button.dataset.state, button.title, screen.getByRole("status").textContent]).toEqual([state, tooltip, status]);
    await act(async () => vi.advanceTimersByTime(1_599));
    expect(button.dataset.state).toBe(state);
    await act(async () => vi.advanceTimersByTime(1));
    expect([button.dataset.state, button.title]).toEqual(["idle", "Copy"]);
  });
});

describe("ArchivedNotice and ConversationSearchBar", () => {
  it.each([
    [true, "Archived. Sending a message brings it back."],
    [false, "Archived."],
  ])("archived notice when the user can send: %s", (canSend, text) => {
    const onUnarchive = vi.fn();
    render(<ArchivedNotice canSend={canSend} onUnarchive={onUnarchive} />);
    expect(screen.getByText(text)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Unarchive" }));
    expect(onUnarchive).toHaveBeenCalled();
  });

  it("counts hits, steps between them and shows the active hit in context", () => {
    const onStep = vi.fn();
    const { rerender } = render(<ConversationSearchBar query="" hits={[]} activeIndex={0} onQueryChange={() => {}} onStep={onStep} />);
    expect(screen.getByText("0")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Next match" }) as HTMLButtonElement).disabled).toBe(true);
    expect(document.activeElement).toBe(screen.getByRole("searchbox", { name: "Find in conversation" }));
    const hits = [
      { id: "h1", position: 10, before: "the ", match: "bug", after: " here" },
      { id: "h2", position: 80, before: "a ", match: "bug", after: " there" },
    ];
    rerender(<ConversationSearchBar query="bug" hits={hits} activeIndex={1} onQueryChange={() => {}} onStep={onStep} />);
    expect(screen.getByText("2/2")).toBeTruthy();
    expect(document.querySelector("[data-search-context]")?.textContent).toBe("a bug there");
    fireEvent.click(screen.getByRole("button", { name: "Previous match" }));
    expect(onStep).toHaveBeenCalledWith(-1);
  });
});
