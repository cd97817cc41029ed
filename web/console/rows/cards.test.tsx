import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { OUTSIDE_SESSION_VIEW, SessionViewContextProvider, type SessionViewContextValue } from "../session/SessionViewContext.tsx";
import type { PermissionItem } from "../transcript/session-state.ts";
import { AskUserCard, type AskUserData } from "./AskUserCard.tsx";
import { AttentionCard } from "./AttentionCard.tsx";
import { CardBridgeProvider } from "./card-bridge.tsx";
import { CommandOutput, OutputLines, QuietCommandHint } from "./CommandOutput.tsx";
import { PermissionCard } from "./PermissionCard.tsx";
import { PlanPart, PlanReviewCard, PlanReviewRow, type PlanReviewData } from "./PlanCards.tsx";
import { ScrollerBridge } from "./scroller-bridge.ts";
import { SearchResultLink, SubagentShellStep } from "./ToolCard.tsx";
import { UrlElicitationCard } from "./UrlElicitationCard.tsx";

afterEach(cleanup);

function session(extra: Partial<SessionViewContextValue> = {}) {
  const value: SessionViewContextValue = {
    ...OUTSIDE_SESSION_VIEW,
    respondPermission: vi.fn(),
    respondAskUser: vi.fn(),
    respondUrlElicitation: vi.fn(),
    focusComposer: vi.fn(),
    ...extra,
  };
  const wrap = (children: ReactNode) => <SessionViewContextProvider value={value}>{children}</SessionViewContextProvider>;
  return { value, wrap };
}

// ---- plan reviews ----

describe("PlanReviewRow", () => {
  const review: PlanReviewData = { key: "p1", title: "Ready to code?", markdown: "# Publish the notes\n\n1. Build", state: "pending", options: [] };
  const mounted = (canAnswer: boolean, data = review) => session({ canAnswer }).wrap(<PlanReviewRow data={data} />);
  const expanded = () => screen.getByRole("button", { name: /Ready to code\?/ }).getAttribute("aria-expanded");

  it("opens a pending review once the session can answer it, as when the channel comes back", () => {
    const { rerender } = render(mounted(false));
    expect(expanded()).toBe("false");
    rerender(mounted(true));
    expect(expanded()).toBe("true");
  });

  it("keeps a quoted review closed, and one the reader closed stays closed while it stays pending", () => {
    const { rerender } = render(mounted(false, { ...review, quoted: true }));
    rerender(mounted(true, { ...review, quoted: true }));
    expect(expanded()).toBe("false");
    cleanup();
    const second = render(mounted(true));
    fireEvent.click(screen.getByRole("button", { name: /Ready to code\?/ }));
    second.rerender(mounted(true, { ...review, title: "Ready to code?" }));
    expect(expanded()).toBe("false");
  });
});

describe("plan cards count the steps they draw", () => {
  const plan = (steps: number) =>
    ["# Tidy the notes", "", "Why: the notes drifted.", "", ...Array.from({ length: steps }, (_, index) => `${index + 1}. Step ${index + 1}\n   - detail`)].join("\n");
  const cards: [string, RegExp, (markdown: string) => ReactNode][] = [
    ["a permission's plan review", /Ready to code\?/, (markdown) => <PlanReviewRow data={{ key: "p1", title: "Ready to code?", markdown, state: "pending", options: [] }} />],
    ["an emulated plan's review", /Proposed plan/, (markdown) => <PlanReviewRow data={{ key: "emulated-plan:1", title: "Proposed plan", markdown, state: "pending", options: [] }} />],
    ["a tool card's plan", /Proposed plan/, (markdown) => <PlanReviewCard title="Proposed plan" markdown={markdown} entries={[]} status="draft" defaultOpen />],
    ["a plan entry in markdown", /^Plan/, (markdown) => <PlanPart entries={[{ content: markdown, status: "pending" }]} />],
  ];
  const cases = cards.flatMap(([card, header, draw]) => [0, 1, 2, 7].map((steps) => [card, steps, header, draw] as const));

  it.each(cases)("%s counts a markdown plan of %i numbered steps", (_, steps, header, draw) => {
    const { container } = render(session({ canAnswer: true }).wrap(draw(plan(steps))));
    const toggle = screen.getByRole("button", { name: header });
    expect(toggle.textContent).toContain(`${steps} ${steps === 1 ? "step" : "steps"}`);
    if (toggle.getAttribute("aria-expanded") === "false") fireEvent.click(toggle);
    expect(container.querySelectorAll("ol > li")).toHaveLength(steps);
  });
});

// ---- questions ----

const question = (extra: Partial<AskUserData> = {}): AskUserData => ({ key: "q1", question: "Which one?", options: ["Red", "Green", "Blue"], state: "pending", ...extra });

describe("AskUserCard", () => {
  it("letters the options and sends the typed text over a picked letter", () => {
    const { value, wrap } = session();
    render(wrap(<AskUserCard data={question()} />));
    expect(screen.getAllByRole("radio").map((option) => option.textContent)).toEqual(["ARed", "BGreen", "CBlue"]);
    fireEvent.keyDown(window, { key: "b" });
    expect(screen.getByRole("radio", { name: "Answer: Green" }).getAttribute("aria-checked")).toBe("true");
    expect(value.respondAskUser).not.toHaveBeenCalled();
    const field = screen.getByRole("textbox", { name: "Type an answer" });
    fireEvent.change(field, { target: { value: "Purple" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(value.respondAskUser).toHaveBeenCalledExactlyOnceWith("q1", "Purple");
  });

  it("submits a clicked single choice at once, and Enter after a letter sends that option", () => {
    const { value, wrap } = session();
    render(wrap(<AskUserCard data={question()} />));
    fireEvent.click(screen.getByRole("radio", { name: "Answer: Blue" }));
    expect(value.respondAskUser).toHaveBeenLastCalledWith("q1", "Blue");
    cleanup();
    const second = session();
    render(second.wrap(<AskUserCard data={question()} />));
    fireEvent.keyDown(window, { key: "a" });
    fireEvent.keyDown(window, { key: "Enter" });
    expect(second.value.respondAskUser).toHaveBeenCalledExactlyOnceWith("q1", "Red");
  });

  it("ignores letter chords and letters typed into another text field", () => {
    const { value, wrap } = session();
    render(wrap(<><input aria-label="elsewhere" /><AskUserCard data={question()} /></>));
    fireEvent.keyDown(window, { key: "b", ctrlKey: true });
    fireEvent.keyDown(window, { key: "b", metaKey: true });
    fireEvent.keyDown(screen.getByRole("textbox", { name: "elsewhere" }), { key: "b" });
    expect(screen.getAllByRole("radio").filter((option) => option.getAttribute("aria-checked") === "true")).toEqual([]);
    expect(value.respondAskUser).not.toHaveBeenCalled();
  });

  it("numbers options past the 26th", () => {
    const { wrap } = session();
    const options = Array.from({ length: 28 }, (_, index) => `o${index + 1}`);
    render(wrap(<AskUserCard data={question({ options })} />));
    const marks = screen.getAllByRole("radio").map((option) => option.querySelector("kbd")?.textContent);
    expect(marks.slice(24)).toEqual(["Y", "Z", "27", "28"]);
  });

  const form = question({
    question: "Setup",
    options: [],
    fields: [
      { id: "lang", question: "Language?", options: ["TS", "Go"], multiSelect: false },
      { id: "tools", question: "Tools?", options: ["lint", "test", "fmt"], multiSelect: true },
      { id: "name", question: "Name?", options: [], multiSelect: false },
    ],
  });

  it("pages a form, keeps answers by field id across paging, and sends one object after the last page", () => {
    const { value, wrap } = session();
    render(wrap(<AskUserCard data={form} />));
    expect(screen.getByText(/1 of 3/)).toBeTruthy();
    fireEvent.click(screen.getByRole("radio", { name: "Answer: Go" }));
    expect(value.respondAskUser).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: /^Next\b(?! question)/ }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Answer: lint" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Answer: fmt" }));
    fireEvent.click(screen.getByRole("button", { name: "Previous question" }));
    expect(screen.getByRole("radio", { name: "Answer: Go" }).getAttribute("aria-checked")).toBe("true");
    fireEvent.keyDown(window, { key: "ArrowRight" });
    expect(screen.getByRole("checkbox", { name: "Answer: fmt" }).getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: /^Next\b(?! question)/ }));
    const field = screen.getByRole("textbox", { name: "Type an answer" });
    fireEvent.change(field, { target: { value: "demo" } });
    fireEvent.click(screen.getByRole("button", { name: /^Submit/ }));
    expect(value.respondAskUser).toHaveBeenCalledExactlyOnceWith("q1", { lang: "Go", tools: ["lint", "fmt"], name: "demo" });
  });

  it("sends what was collected when Skip passes the last page", () => {
    const { value, wrap } = session();
    render(wrap(<AskUserCard data={form} />));
    fireEvent.click(screen.getByRole("radio", { name: "Answer: TS" }));
    fireEvent.click(screen.getByRole("button", { name: "Skip" }));
    fireEvent.click(screen.getByRole("button", { name: "Skip" }));
    expect(value.respondAskUser).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Skip" }));
    expect(value.respondAskUser).toHaveBeenCalledExactlyOnceWith("q1", { lang: "TS" });
  });

  it.each([
    ["the session's reason", { answerBlockedReason: "Only the controller can answer." }, "Only the controller can answer."],
    ["an ended session", { canAnswer: false }, "This session has ended."],
  ])("shows %s and sends nothing when blocked", (_case, extra, reason) => {
    const { value, wrap } = session(extra);
    render(wrap(<AskUserCard data={question()} />));
    fireEvent.click(screen.getByRole("radio", { name: "Answer: Red" }));
    expect(screen.getByText(reason).getAttribute("role")).toBe("alert");
    expect(value.respondAskUser).not.toHaveBeenCalled();
  });

  it("shows the sent answer while sending", () => {
    const { wrap } = session();
    render(wrap(<AskUserCard data={question({ state: "sending", answer: "Green" })} />));
    expect(screen.getByText("Sending “Green” to the agent…")).toBeTruthy();
    expect(screen.getByRole("radio", { name: "Answer: Green" }).getAttribute("aria-checked")).toBe("true");
  });
});

// ---- permissions ----

const permission = (extra: Partial<PermissionItem> = {}): PermissionItem =>
  ({
    key: "p1",
    state: "pending",
    requestId: 7,
    toolCallId: "t1",
    title: "Run",
    options: [
      { optionId: "yes", name: "Allow", kind: "allow_once" },
      { optionId: "always", name: "Always allow", kind: "allow_always" },
      { optionId: "no", name: "Deny", kind: "reject_once" },
    ],
    forcePrompt: false,
    payload: { input: { command: "rm -rf build" } },
    ...extra,
  }) as PermissionItem;

function mountPermission(item: PermissionItem, extra: Partial<SessionViewContextValue> = {}) {
  const { value, wrap } = session({ pendingPermission: (id) => (id === item.toolCallId ? item : undefined), ...extra });
  render(wrap(<PermissionCard toolCallId={item.toolCallId} item={item} subject={{ title: "", toolKind: "execute", input: { command: "rm -rf build" }, mcp: false }} targetShown={false} />));
  return value;
}

describe("PermissionCard", () => {
  it("allows once with Ctrl+Enter and denies with Escape, focusing the composer after a reject", () => {
    const value = mountPermission(permission());
    const card = screen.getByRole("group", { name: "Run shell command?" });
    fireEvent.keyDown(card, { key: "Enter", ctrlKey: true });
    expect(value.respondPermission).toHaveBeenLastCalledWith("p1", { outcome: "selected", optionId: "yes" });
    fireEvent.keyDown(card, { key: "Escape" });
    expect(value.respondPermission).toHaveBeenLastCalledWith("p1", { outcome: "selected", optionId: "no" });
    expect(value.focusComposer).toHaveBeenCalledExactlyOnceWith("Tell the agent what to do instead.");
  });

  it("asks for confirmation when the option wants it, and sends only after Confirm", () => {
    const grants = { mirtolex: { confirm: { description: "Runs without asking again.", grants: ["Shell commands in /workspace"] } } };
    const value = mountPermission(permission({ options: [{ optionId: "yes", name: "Allow", kind: "allow_once", _meta: grants }] }));
    fireEvent.click(screen.getByRole("button", { name: "Allow" }));
    expect(screen.getByText("Allow?")).toBeTruthy();
    expect(screen.getByText("Shell commands in /workspace")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(value.respondPermission).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Allow" }));
    fireEvent.click(screen.getByRole("button", { name: "Confirm" }));
    expect(value.respondPermission).toHaveBeenCalledExactlyOnceWith("p1", { outcome: "selected", optionId: "yes" });
  });

  it("cancels on Escape when the agent offers no reject option", () => {
    const value = mountPermission(permission({ options: [{ optionId: "yes", name: "Allow", kind: "allow_once" }] }));
    fireEvent.keyDown(screen.getByRole("group"), { key: "Escape" });
    expect(value.respondPermission).toHaveBeenCalledExactlyOnceWith("p1", { outcome: "cancelled" });
  });

  it("drops always-allow and shows the sensitive-path note under forcePrompt", () => {
    mountPermission(permission({ forcePrompt: true }));
    expect(screen.queryByRole("button", { name: "Allow more actions" })).toBeNull();
    expect(screen.queryByText("Always allow")).toBeNull();
    expect(screen.getByText("Sensitive path — allow once only")).toBeTruthy();
  });

  it("refuses an option the agent no longer offers", () => {
    const item = permission();
    mountPermission(item, { pendingPermission: () => ({ ...item, options: [{ optionId: "other", name: "Allow", kind: "allow_once" }] }) });
    fireEvent.click(screen.getByRole("button", { name: "Allow" }));
    expect(screen.getByText("This permission option is no longer available.")).toBeTruthy();
  });

  it("shows the retry sentence after a failed send and disables everything when answering is off", () => {
    mountPermission(permission({ state: "failed", error: "socket closed" }), { canAnswer: false });
    expect(screen.getByText("Your answer couldn't be sent. Try again.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Allow" }) as HTMLButtonElement).disabled).toBe(true);
  });
});

// ---- focus ----

describe("a card arriving", () => {
  function arrive(focusFirst: (input: HTMLInputElement) => void) {
    const bridge = new ScrollerBridge();
    bridge.update({ settled: true });
    const view = render(
      <CardBridgeProvider value={bridge}>
        <input aria-label="composer" />
      </CardBridgeProvider>,
    );
    focusFirst(screen.getByRole("textbox", { name: "composer" }) as HTMLInputElement);
    view.rerender(
      <CardBridgeProvider value={bridge}>
        <input aria-label="composer" />
        <AttentionCard tone="permission" title="Run shell command?" />
      </CardBridgeProvider>,
    );
    return view.container.querySelector("[data-attention-card]");
  }

  it("leaves focus in a text field the user is typing in", () => {
    arrive((input) => input.focus());
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "composer" }));
    expect(screen.getByRole("alert").textContent).toBe("The agent is waiting for your decision: Run shell command?");
  });

  it("takes focus otherwise", () => {
    const card = arrive(() => (document.activeElement as HTMLElement | null)?.blur());
    expect(document.activeElement).toBe(card);
  });
});

// ---- sign-in pages ----

describe("UrlElicitationCard", () => {
  it("shows the host and enables confirming only after the page was opened", () => {
    const { value, wrap } = session();
    const open = vi.fn();
    render(wrap(<UrlElicitationCard data={{ key: "u1", message: "GitHub wants you", url: "https://github.com/login?x=1", state: "pending" }} open={open} />));
    expect(screen.getByText("github.com")).toBeTruthy();
    const confirm = screen.getByRole("button", { name: "I have signed in" }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Open sign-in page" }));
    expect(open).toHaveBeenCalledExactlyOnceWith("https://github.com/login?x=1");
    fireEvent.click(confirm);
    expect(value.respondUrlElicitation).toHaveBeenCalledExactlyOnceWith("u1", "accept");
  });
});

// ---- untrusted output ----

describe("command output", () => {
  it("renders a tag inside coloured output as text", () => {
    const handler = vi.fn();
    (window as unknown as { pwned: unknown }).pwned = handler;
    const { container } = render(<OutputLines text={"\u001b[31m<img src=x onerror=\"window.pwned()\">\u001b[0m done"} failed={false} />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toContain('<img src=x onerror="window.pwned()"> done');
    expect(handler).not.toHaveBeenCalled();
  });

  it("keeps the colours of real ls and git diff output", () => {
    const folder = mkdtempSync(join(tmpdir(), "cmd-out-"));
    try {
      writeFileSync(join(folder, "a.txt"), "one\n");
      execFileSync("mkdir", [join(folder, "sub")]);
      const ls = execFileSync("ls", ["--color=always", folder], { encoding: "utf8" });
      execFileSync("git", ["init", "-q", folder]);
      execFileSync("git", ["-C", folder, "add", "a.txt"]);
      writeFileSync(join(folder, "a.txt"), "two\n");
      const diff = execFileSync("git", ["-C", folder, "-c", "color.diff=always", "diff", "--color"], { encoding: "utf8" });
      for (const text of [ls, diff]) {
        expect(text).toContain("\u001b[");
        const { container } = render(<OutputLines text={text.trimEnd()} failed={false} />);
        const coloured = [...container.querySelectorAll<HTMLElement>("span[style]")].filter((span) => span.style.color !== "");
        expect(coloured.length).toBeGreaterThan(0);
        expect(container.textContent).not.toContain("\u001b");
        cleanup();
      }
      const { container } = render(<OutputLines text={diff.trimEnd()} failed={false} />);
      const added = [...container.querySelectorAll<HTMLElement>("span[style]")].find((span) => span.textContent === "two");
      expect(added?.style.color).toMatch(/^rgb\(0,\s*187,\s*0\)$/);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  // The page's layout engine gives the block no size; the windowing reads its client box.
  function withOutputBox(run: () => void) {
    const original = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientHeight") ?? Object.getOwnPropertyDescriptor(Element.prototype, "clientHeight")!;
    Object.defineProperty(HTMLElement.prototype, "clientHeight", {
      configurable: true,
      get(this: HTMLElement) {
        return this.hasAttribute("data-command-output") ? 384 : original.get!.call(this);
      },
    });
    try {
      run();
    } finally {
      cleanup();
      Object.defineProperty(HTMLElement.prototype, "clientHeight", original);
    }
  }

  it("mounts only the lines in view of a very long output", () => {
    const text = Array.from({ length: 5_000 }, (_, index) => `\u001b[32mline ${index}\u001b[0m`).join("\n");
    withOutputBox(() => {
      const { container } = render(<OutputLines text={text} failed={false} />);
      const mounted = container.querySelectorAll("[data-index]").length;
      expect(mounted).toBeGreaterThan(0);
      expect(mounted).toBeLessThan(200);
      expect(container.querySelector("[data-index='0'] span[style]")?.textContent).toBe("line 0");
    });
  });

  it("moves the mounted lines with the scroll, marking the error lines among them", () => {
    const text = Array.from({ length: 5_000 }, (_, index) => (index === 3_005 ? "\u001b[31mFAIL\u001b[0m case 3005" : `line ${index}`)).join("\n");
    withOutputBox(() => {
      const { container } = render(<OutputLines text={text} failed />);
      const block = container.querySelector<HTMLElement>("[data-command-output]")!;
      const mounted = () => [...container.querySelectorAll("[data-index]")].map((line) => Number(line.getAttribute("data-index")));
      expect(mounted()).toContain(0);
      expect(container.querySelector("[data-error-line]")).toBeNull();
      // Nor does it scroll a box without layout, so the offset is given.
      Object.defineProperty(block, "scrollTop", { configurable: true, value: 3_000 * 18 });
      fireEvent.scroll(block);
      expect(mounted()).not.toContain(0);
      expect(mounted()).toContain(3_000);
      expect(mounted().length).toBeLessThan(200);
      expect(container.querySelector("[data-index='3000']")?.textContent).toBe("line 3000");
      expect([...container.querySelectorAll("[data-error-line]")].map((line) => line.textContent)).toEqual(["FAIL case 3005"]);
    });
  });

  it.each([
    ["a finished command", false, "ok\nall 3 passed"],
    ["a running command", true, null],
  ])("Copy output of %s copies the text without its escapes", async (_case, running, copied) => {
    const writeText = vi.fn(async () => {});
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    try {
      render(<CommandOutput command="npm test" output={"\u001b[32mok\u001b[0m\r\nall 3 passed\r\n"} error="" running={running} failed={false} awaitingApproval={false} startedAt={undefined} activity={null} now={Date.now} />);
      const copy = screen.queryByRole("button", { name: "Copy output" });
      if (copied === null) return expect(copy).toBeNull();
      fireEvent.click(copy!);
      await vi.waitFor(() => expect(writeText).toHaveBeenCalledExactlyOnceWith(copied));
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("marks error lines of a failed command only", () => {
    const text = "ok\n\u001b[31mFAIL\u001b[0m a.test.ts\nErrorBoundary fine";
    const failed = render(<OutputLines text={text} failed />);
    expect([...failed.container.querySelectorAll("[data-error-line]")].map((line) => line.textContent)).toEqual(["FAIL a.test.ts"]);
    cleanup();
    expect(render(<OutputLines text={text} failed={false} />).container.querySelectorAll("[data-error-line]")).toHaveLength(0);
  });
});

describe("the quiet command hint on a ticking clock", () => {
  it("turns busy after 20 quiet seconds, unknown once the sample is stale, and restarts when output comes", () => {
    vi.useFakeTimers({ now: Date.parse("2026-01-01T00:00:00Z") });
    try {
      const start = Date.now();
      const now = () => Date.now();
      const sample = (cpuMillicores: number, at: number) => ({ observedAt: "", receivedAt: new Date(at).toISOString(), cpuMillicores });
      const hint = () => document.querySelector("[data-quiet-hint]");
      const busy = sample(1_500, start + 18_000);
      const view = render(<QuietCommandHint output="" startedAt={start} activity={busy} now={now} />);
      expect(hint()?.textContent).toBe("No output yet.");
      act(() => vi.advanceTimersByTime(25_000));
      expect(hint()?.getAttribute("data-quiet-hint")).toBe("busy");
      expect(hint()?.textContent).toBe("No output yet. The sandbox is busy, using 1.5 CPUs, so the command is still working.The command has printed nothing for a while. The sandbox is still working.");
      act(() => vi.advanceTimersByTime(9_000));
      expect(hint()?.getAttribute("data-quiet-hint")).toBe("unknown");
      const idle = sample(100, Date.now());
      view.rerender(<QuietCommandHint output="step 1" startedAt={start} activity={idle} now={now} />);
      act(() => vi.advanceTimersByTime(19_000));
      expect(hint()).toBeNull();
      view.rerender(<QuietCommandHint output="step 1" startedAt={start} activity={sample(100, Date.now())} now={now} />);
      act(() => vi.advanceTimersByTime(2_000));
      expect(hint()?.textContent).toContain("No output for 21s. The sandbox is nearly idle, so the command may be waiting on input or the network.");
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("a subagent's shell step", () => {
  it.each([
    ["coloured CRLF output", "\u001b[32mok\u001b[0m\r\nall 3 passed\r\n", "ok\nall 3 passed"],
    ["no output", "", null],
  ])("copies %s without its escapes", async (_case, output, copied) => {
    const writeText = vi.fn(async () => {});
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    try {
      render(<SubagentShellStep shell={{ command: "npm test", description: "", output, failed: false }} />);
      expect(screen.getByText("Ran npm test")).toBeTruthy();
      const copy = screen.queryByRole("button", { name: "Copy output" });
      if (copied === null) return expect(copy).toBeNull();
      fireEvent.click(copy!);
      await vi.waitFor(() => expect(writeText).toHaveBeenCalledExactlyOnceWith(copied));
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("search result links", () => {
  it.each([
    ["https://example.com/a", "link", "https://example.com/a"],
    ["http://example.com", "link", "http://example.com/"],
    ["javascript:alert(1)", "inert", null],
    ["data:text/html,hi", "inert", null],
    ["file:///etc/passwd", "inert", null],
    ["//example.com", "inert", null],
    ["relative/page", "inert", null],
    ["http://[::1", "inert", null],
  ])("%s is %s", (url, kind, href) => {
    const { container } = render(<SearchResultLink link={{ url, title: "Result" }} />);
    expect(container.querySelector("[data-search-result]")?.getAttribute("data-search-result")).toBe(kind);
    const anchor = container.querySelector("a");
    expect(anchor?.getAttribute("href") ?? null).toBe(href);
    if (anchor) expect(anchor.getAttribute("rel")).toContain("noreferrer");
  });
});
