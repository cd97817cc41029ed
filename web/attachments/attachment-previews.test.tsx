import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { AttachmentRecord } from "../api/models/attachment-record.ts";
import { defaultAttachmentAdapter, type AttachmentAdapter } from "./attachment-adapter.ts";
import { AttachmentAdapterProvider } from "./attachment-adapter-context.tsx";
import { AttachmentPreviews } from "./AttachmentPreviews.tsx";
import { createPreviewLimiter } from "./preview-limiter.ts";
import { TestObserver } from "./test-support.ts";

beforeEach(() => {
  TestObserver.all = [];
  vi.stubGlobal("IntersectionObserver", TestObserver);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const image = (id: string, extra: Partial<AttachmentRecord> = {}): AttachmentRecord => ({
  id,
  name: `${id}.png`,
  mimeType: "image/png",
  sizeBytes: 2048,
  status: "ready",
  previewKind: "image",
  ...extra,
});
const pdf: AttachmentRecord = { id: "doc", name: "plan.pdf", mimeType: "application/pdf", sizeBytes: 1536, status: "ready", previewKind: "pdf" };

function adapter(overrides: Partial<AttachmentAdapter> = {}): AttachmentAdapter {
  return { ...defaultAttachmentAdapter, getAttachmentPreviewUrl: vi.fn(async () => "data:image/png;base64,AA=="), ...overrides };
}

function show(attachments: AttachmentRecord[], using: AttachmentAdapter, limiter = createPreviewLimiter()) {
  return render(
    <AttachmentAdapterProvider adapter={using}>
      <AttachmentPreviews attachments={attachments} limiter={limiter} />
    </AttachmentAdapterProvider>,
  );
}

describe("AttachmentPreviews", () => {
  it("shows nothing without attachments", () => {
    const { container } = show([], adapter());
    expect(container.innerHTML).toBe("");
  });

  it("shows two images in a row first and a PDF card below, fetching only once near the view", async () => {
    const using = adapter();
    show([pdf, image("a"), image("b")], using);
    const group = screen.getByRole("group", { name: "Message attachments" });
    const sections = [...group.children].map((child) => child.getAttribute("data-attachment-images") !== null ? "images" : "files");
    expect(sections).toEqual(["images", "files"]);
    const row = group.querySelector("[data-attachment-images]")!;
    expect([...row.querySelectorAll("[data-attachment-id]")].map((tile) => tile.getAttribute("data-attachment-id"))).toEqual(["a", "b"]);
    expect(within(group.querySelector("[data-attachment-files]") as HTMLElement).getByText("1.5 KB")).toBeTruthy();
    expect(TestObserver.all.every((observer) => observer.options?.rootMargin === "160px")).toBe(true);

    expect(using.getAttachmentPreviewUrl).not.toHaveBeenCalled();
    TestObserver.reveal((element) => element.getAttribute("data-attachment-id") === "a");
    await screen.findByRole("button", { name: "Click to zoom image" });
    expect(vi.mocked(using.getAttachmentPreviewUrl).mock.calls.map((call) => call[0])).toEqual(["a"]);
    // Observed once: a revealed tile is no longer watched; the PDF never fetches a preview.
    TestObserver.reveal();
    await screen.findAllByRole("button", { name: "Click to zoom image" });
    expect(vi.mocked(using.getAttachmentPreviewUrl).mock.calls.map((call) => call[0])).toEqual(["a", "b"]);
    expect(TestObserver.watched()).toBe(0);
  });

  it("shows only an alert for an expired attachment", () => {
    show([image("gone", { name: "shot.png", status: "expired" })], adapter());
    expect(screen.getByRole("alert").textContent).toBe("shot.png is expired.");
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("falls back to a card with 'Preview unavailable' when the fetch fails", async () => {
    show([image("a", { name: "" })], adapter({ getAttachmentPreviewUrl: async () => Promise.reject(new Error("no")) }));
    TestObserver.reveal();
    await screen.findByText("Preview unavailable");
    expect(screen.getByText("Unnamed file")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Download Unnamed file" })).toBeTruthy();
  });

  it("opens the zoom dialog titled with the name", async () => {
    show([image("a", { width: 40, height: 30 })], adapter());
    TestObserver.reveal();
    const trigger = await screen.findByRole("button", { name: "Click to zoom image" });
    const thumbnail = trigger.querySelector("img")!;
    expect([thumbnail.getAttribute("width"), thumbnail.getAttribute("height")]).toEqual(["40", "30"]);
    fireEvent.load(thumbnail);
    expect(trigger.querySelector("[data-image-placeholder]")).toBeNull();
    fireEvent.click(trigger);
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("a.png")).toBeTruthy();
  });

  it("replaces an image that fails to decode with the broken-image box", async () => {
    show([image("a")], adapter({ getAttachmentPreviewUrl: async () => "data:image/png;base64,bm90IGFuIGltYWdl" }));
    TestObserver.reveal();
    const trigger = await screen.findByRole("button", { name: "Click to zoom image" });
    fireEvent.error(trigger.querySelector("img")!);
    expect(document.querySelector("[data-image-broken]")).not.toBeNull();
  });

  it("shows a spinner while downloading and the failure until the next attempt", async () => {
    let fail!: (reason: unknown) => void;
    let succeed!: () => void;
    const downloadAttachment = vi
      .fn<AttachmentAdapter["downloadAttachment"]>()
      .mockImplementationOnce(() => new Promise((_, reject) => (fail = reject)))
      .mockImplementationOnce(() => new Promise((resolve) => (succeed = () => resolve())));
    show([pdf], adapter({ downloadAttachment }));
    const button = screen.getByRole("button", { name: "Download plan.pdf" });
    fireEvent.click(button);
    expect(button.getAttribute("aria-busy")).toBe("true");
    await act(async () => fail(new Error("The attachment download failed (403).")));
    expect(screen.getByRole("alert").textContent).toBe("Download unavailable. Try again.");
    fireEvent.click(button);
    expect(screen.queryByRole("alert")).toBeNull();
    await act(async () => succeed());
    expect(button.getAttribute("aria-busy")).toBeNull();
    expect(downloadAttachment).toHaveBeenCalledWith(pdf);
  });

  it("starts four of ten previews, the fifth once one ends, and an unmounted tile keeps its slot until its fetch settles", async () => {
    const answers: Array<(url: string) => void> = [];
    const getAttachmentPreviewUrl = vi.fn(() => new Promise<string>((resolve) => answers.push(resolve)));
    const limiter = createPreviewLimiter();
    const tiles = Array.from({ length: 10 }, (_, index) => image(`i${index}`));
    const view = show(tiles, adapter({ getAttachmentPreviewUrl }), limiter);
    TestObserver.reveal();
    await vi.waitFor(() => expect(getAttachmentPreviewUrl).toHaveBeenCalledTimes(4));
    await act(async () => answers[0]!("data:image/png;base64,AA=="));
    expect(getAttachmentPreviewUrl).toHaveBeenCalledTimes(5);

    view.unmount();
    expect(limiter.running).toBe(4);
    expect(limiter.waiting).toBe(0);
    await act(async () => answers.slice(1).forEach((answer) => answer("data:")));
    expect(limiter.running).toBe(0);
    expect(getAttachmentPreviewUrl).toHaveBeenCalledTimes(5);
  });

  it("without an adapter, shows the unavailable texts", async () => {
    render(<AttachmentPreviews attachments={[image("a")]} limiter={createPreviewLimiter()} />);
    TestObserver.reveal();
    await screen.findByText("Preview unavailable");
    fireEvent.click(screen.getByRole("button", { name: "Download a.png" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Download unavailable. Try again.");
  });
});
