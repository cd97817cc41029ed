import { act, cleanup, render } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import type { ThreadRecord, ThreadRecordPart } from "../transcript/thread-record.ts";
import { createRecordStore } from "./record-source.ts";
import { DEFAULT_ROW_ENVIRONMENT, RowEnvironmentProvider } from "./row-environment.tsx";
import type { PartRendererProps } from "./part-renderers.tsx";
import { createRowPlanStore } from "./row-plan-store.ts";
import { ScrollerBridge } from "./scroller-bridge.ts";
import { assistantRecord, systemRecord, userRecord } from "./test-support/records.ts";
import { limitedRange, TranscriptScroller } from "./TranscriptScroller.tsx";

afterEach(cleanup);

// The page's layout engine gives the list no size; the virtualiser reads the list's client box.
const sizes = { clientHeight: 720, clientWidth: 800 } as const;
const originals = new Map<string, PropertyDescriptor>();
beforeAll(() => {
  for (const [name, value] of Object.entries(sizes)) {
    const original = Object.getOwnPropertyDescriptor(HTMLElement.prototype, name) ?? Object.getOwnPropertyDescriptor(Element.prototype, name)!;
    originals.set(name, original);
    Object.defineProperty(HTMLElement.prototype, name, {
      configurable: true,
      get(this: HTMLElement) {
        return this.hasAttribute("data-transcript-list") ? value : original.get!.call(this);
      },
    });
  }
});
afterAll(() => {
  for (const [name, descriptor] of originals) Object.defineProperty(HTMLElement.prototype, name, descriptor);
});

function mount(records: ThreadRecord[], parts = {}) {
  const source = createRecordStore({ records });
  const store = createRowPlanStore(source);
  const bridge = new ScrollerBridge();
  const view = render(
    <RowEnvironmentProvider value={{ ...DEFAULT_ROW_ENVIRONMENT, parts }}>
      <TranscriptScroller store={store} bridge={bridge} />
    </RowEnvironmentProvider>,
  );
  return { source, bridge, view, row: (id: string) => view.container.querySelector(`[data-message-id="${id}"]`) };
}

describe("TranscriptScroller settling", () => {
  it("settles when an attention card arrives during the first jump to the end", async () => {
    const records = [userRecord("u", "go"), assistantRecord("a", "asks")];
    const { source, bridge } = mount(records);
    act(() => source.update({ records, attentionKey: "perm-1", turnActive: true }));
    await act(() => new Promise((done) => setTimeout(done, 300)));
    expect(bridge.view().settled).toBe(true);
  });
});

describe("the mounted range", () => {
  const range = (startIndex: number, endIndex: number, count: number) => ({ startIndex, endIndex, count, overscan: 8 });
  it.each([
    ["the visible rows with eight more, shared", range(20, 25, 100), false, [16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29]],
    ["the eight all after the top row", range(0, 3, 100), false, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]],
    ["the last row too while following", range(20, 25, 100), true, [16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 99]],
    ["the last row once when it is in range", range(94, 99, 100), true, [86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99]],
    ["nothing for an empty list", range(0, -1, 0), true, []],
  ])("is %s", (_, given, following, indexes) => {
    expect(limitedRange(given, following)).toEqual(indexes);
  });
});

describe("TranscriptScroller rows", () => {
  it("draws a user message's attachments as its gallery: images first, an expired file as its alert alone", () => {
    const gallery = {
      type: "data-attachments",
      data: {
        attachments: [
          { id: "f1", name: "plan.pdf", mimeType: "application/pdf", sizeBytes: 1_536, status: "ready", previewKind: "pdf" },
          { id: "f2", name: "old.log", mimeType: "text/plain", sizeBytes: 10, status: "expired", previewKind: "text" },
          { id: "i1", name: "shot.png", mimeType: "image/png", sizeBytes: 1_023, status: "ready", previewKind: "image" },
        ],
      },
    } as unknown as ThreadRecordPart;
    const { view, row } = mount([userRecord("u", "see these", { parts: [gallery] })]);
    const group = view.getByRole("group", { name: "Message attachments" });
    expect(row("u")!.contains(group)).toBe(true);
    expect(view.getByLabelText("Your message").textContent).toBe("see these");
    const [images, files] = [group.querySelector("[data-attachment-images]"), group.querySelector("[data-attachment-files]")];
    expect(images!.textContent).toContain("shot.png");
    expect(files!.textContent).toContain("plan.pdf");
    expect(files!.textContent).toContain("1.5 KB");
    expect(view.getByRole("button", { name: "Download plan.pdf" })).toBeTruthy();
    expect(view.getByRole("alert").textContent).toBe("old.log is expired.");
    expect(view.queryByRole("button", { name: "Download old.log" })).toBeNull();
  });

  it("marks rows, dividers, separators and meta rows with their attributes", () => {
    const { view } = mount([
      userRecord("u", "fix it"),
      assistantRecord("a", "done", { custom: { turnWork: { hadTools: true, elapsedMs: 61_000 } } }),
      systemRecord("e", "", { custom: { event: { kind: "compacted" } } }),
    ]);
    const list = view.getByRole("log", { name: "Session transcript" });
    expect(list.getAttribute("aria-live")).toBe("off");
    const rows = [...list.querySelectorAll("[data-chat-row]")].map((row) => [row.getAttribute("data-message-id"), row.getAttribute("data-message-role")]);
    expect(rows).toEqual([
      ["u", "user"],
      ["a", "assistant"],
      ["e", "system"],
    ]);
    expect(view.getByLabelText("Your message").textContent).toBe("fix it");
    expect(list.querySelector("[data-turn-separator]")?.textContent).toBe("Worked for 1m 01s");
    expect(list.querySelector('[data-transcript-divider="event"]')?.textContent).toBe("Conversation compacted");
    expect(list.querySelectorAll("[data-message-meta]")).toHaveLength(2);
  });

  it("re-renders only the row whose record changed", () => {
    const renders: string[] = [];
    const Counting = ({ part, record }: PartRendererProps) => {
      renders.push(String(record.id));
      return <span>{(part as { text: string }).text}</span>;
    };
    const records = [userRecord("u", "go"), assistantRecord("a1", "one"), assistantRecord("a2", "tw", { running: true })];
    const { source, row } = mount(records, { text: Counting });
    renders.length = 0;
    act(() => source.update({ records: [records[0]!, records[1]!, assistantRecord("a2", "two", { running: true })], turnActive: true }));
    expect(renders).toEqual(["a2"]);
    expect(row("a2")?.textContent).toContain("two");
  });

  it("draws nothing for an unknown part and keeps a resource link inert unless it is http, https or mailto", () => {
    const link = (id: string, uri: string) => ({ type: "data-resource-link" as const, data: { uri, name: id } });
    const { row } = mount([
      assistantRecord("a", null, {
        parts: [
          { type: "data-from-the-future", data: { text: "secret" } } as never,
          { type: "data-other", data: { label: "x" } },
          link("web", "https://example.com/a"),
          link("mail", "mailto:me@example.com"),
          link("script", "javascript:alert(1)"),
          link("file", "file:///etc/passwd"),
        ],
      }),
    ]);
    const cards = [...row("a")!.querySelectorAll("[data-resource-link]")].map((card) => [card.textContent?.slice(0, 6), card.tagName, card.getAttribute("href"), card.getAttribute("rel")]);
    expect(cards).toEqual([
      ["webhtt", "A", "https://example.com/a", "noreferrer nofollow noopener"],
      ["mailma", "A", "mailto:me@example.com", "noreferrer nofollow noopener"],
      ["script", "DIV", null, null],
      ["filefi", "DIV", null, null],
    ]);
    expect(row("a")!.textContent).not.toContain("secret");
  });

  it("shows the fallbacks' text escaped, and the thinking indicator for an empty running reply", () => {
    const { row, view } = mount([
      userRecord("u", "<b>bold</b>"),
      assistantRecord("a", "<img src=x onerror=alert(1)>", { parts: [{ type: "tool-call", toolCallId: "t", toolName: "read", args: {}, argsText: "{}" }] }),
      assistantRecord("run", null, { running: true }),
    ]);
    expect(row("u")!.querySelector("b")).toBeNull();
    expect(row("a")!.querySelector("img")).toBeNull();
    expect(row("a")!.textContent).toContain("<img src=x onerror=alert(1)>");
    expect(view.getByRole("status").getAttribute("aria-label")).toBe("Agent: thinking");
  });
});
