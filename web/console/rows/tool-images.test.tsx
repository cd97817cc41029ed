import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { AttachmentRecord } from "../../api/models/attachment-record.ts";
import { defaultAttachmentAdapter, type AttachmentAdapter } from "../../attachments/attachment-adapter.ts";
import { AttachmentAdapterProvider } from "../../attachments/attachment-adapter-context.tsx";
import { deferred, TestObserver } from "../../attachments/test-support.ts";
import type { ToolImage } from "../transcript/transcript-message.ts";
import { ToolImages } from "./ToolImages.tsx";

beforeEach(() => {
  TestObserver.all = [];
  vi.stubGlobal("IntersectionObserver", TestObserver);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const PNG = "iVBORw0KGgo=";
const shot = (extra: Partial<AttachmentRecord> = {}): AttachmentRecord => ({
  id: "a1",
  name: "shot.png",
  mimeType: "image/png",
  sizeBytes: 4096,
  status: "ready",
  previewKind: "image",
  ...extra,
});

function adapter(overrides: Partial<AttachmentAdapter> = {}): AttachmentAdapter {
  return {
    ...defaultAttachmentAdapter,
    getAttachmentPreviewUrl: vi.fn(async () => "data:image/png;base64,AA=="),
    getAttachmentOriginalImageUrl: vi.fn(async () => "data:image/png;base64,BB=="),
    downloadAttachment: vi.fn(async () => {}),
    ...overrides,
  };
}

function show(images: readonly ToolImage[], using: AttachmentAdapter = adapter()) {
  render(
    <AttachmentAdapterProvider adapter={using}>
      <ToolImages images={images} />
    </AttachmentAdapterProvider>,
  );
  return using;
}

describe("inline tool images", () => {
  it("name each image, open it in a dialog titled with its label, and leave out data that is not an image", async () => {
    show([
      { mimeType: "image/png", data: PNG },
      { mimeType: "text/html", data: btoa("<script>1</script>") },
      { mimeType: "image/jpeg", data: PNG },
    ]);
    const buttons = screen.getAllByRole("button", { name: "View image" });
    expect(buttons.map((button) => button.querySelector("img")?.getAttribute("alt"))).toEqual(["Screenshot 1 of 2", "Screenshot 2 of 2"]);
    expect(buttons[1]!.querySelector("img")!.getAttribute("src")).toBe(`data:image/jpeg;base64,${PNG}`);
    fireEvent.click(buttons[1]!);
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByRole("heading").textContent).toBe("Screenshot 2 of 2");
    expect(within(dialog).getByText("Image returned by the tool")).toBeTruthy();
    expect(document.querySelectorAll("script").length).toBe(0);
  });

  it("call a single image by the noun alone", () => {
    show([{ mimeType: "image/png", data: PNG }]);
    expect(screen.getByRole("img").getAttribute("alt")).toBe("Screenshot");
  });
});

describe("an attachment image of a tool", () => {
  it.each([
    ["pending_upload", "Screenshot is being saved."],
    ["processing", "Screenshot is being saved."],
    ["expired", "shot.png is unavailable."],
    ["deleted", "shot.png is unavailable."],
  ] as const)("in status %s reads %j and fetches nothing", (status, text) => {
    const using = show([{ attachment: shot({ status }) }]);
    TestObserver.reveal();
    expect(screen.getByText(text)).toBeTruthy();
    expect(using.getAttachmentPreviewUrl).not.toHaveBeenCalled();
  });

  it("loads its preview only near the view, and retries a failed one", async () => {
    const first = deferred<string>();
    const preview = vi.fn().mockReturnValueOnce(first.promise).mockResolvedValue("data:image/png;base64,AA==");
    show([{ attachment: shot() }], adapter({ getAttachmentPreviewUrl: preview }));
    expect(TestObserver.all.map((observer) => observer.options?.rootMargin)).toEqual(["160px"]);
    expect(preview).not.toHaveBeenCalled();
    TestObserver.reveal();
    expect(screen.getByText("Loading screenshot…")).toBeTruthy();
    first.reject(new Error("gone"));
    const retry = await screen.findByRole("button", { name: "Retry preview" });
    expect(screen.getByText("Screenshot preview unavailable")).toBeTruthy();
    fireEvent.click(retry);
    const open = await screen.findByRole("button", { name: "Open full-resolution shot.png" });
    expect(open.querySelector("img")?.getAttribute("src")).toBe("data:image/png;base64,AA==");
    expect(preview).toHaveBeenCalledTimes(2);
  });

  it("treats a preview that is not a page image URL as unavailable", async () => {
    show([{ attachment: shot() }], adapter({ getAttachmentPreviewUrl: async () => "https://storage.example/a.png" }));
    TestObserver.reveal();
    await screen.findByText("Screenshot preview unavailable");
    expect(document.querySelector("img")).toBeNull();
  });
});

describe("the full-resolution dialog", () => {
  async function openDialog(using: AttachmentAdapter, extra: Partial<AttachmentRecord> = {}) {
    show([{ attachment: shot(extra) }], using);
    TestObserver.reveal();
    fireEvent.click(await screen.findByRole("button", { name: "Open full-resolution shot.png" }));
    return screen.findByRole("dialog");
  }

  it("is titled with the size, loads the original, and downloads it through the adapter", async () => {
    const original = deferred<string>();
    const using = adapter({ getAttachmentOriginalImageUrl: vi.fn(() => original.promise) });
    const dialog = await openDialog(using, { width: 800, height: 600 });
    expect(within(dialog).getByRole("heading").textContent).toBe("Full resolution · 800 × 600");
    expect(within(dialog).getByText("Loading original image…")).toBeTruthy();
    original.resolve("data:image/png;base64,BB==");
    expect((await within(dialog).findByRole("img")).getAttribute("src")).toBe("data:image/png;base64,BB==");
    fireEvent.click(within(dialog).getByRole("button", { name: "Download original" }));
    expect(using.downloadAttachment).toHaveBeenCalledExactlyOnceWith(expect.objectContaining({ id: "a1", name: "shot.png" }));
  });

  it("offers a retry when the original is unavailable, and says so when it does not load", async () => {
    const fetchOriginal = vi.fn().mockRejectedValueOnce(new Error("The original image is unavailable.")).mockResolvedValue("data:image/png;base64,BB==");
    const dialog = await openDialog(adapter({ getAttachmentOriginalImageUrl: fetchOriginal }));
    expect(within(dialog).getByRole("heading").textContent).toBe("Full resolution");
    await within(dialog).findByText("The original image is unavailable. It may have expired or been removed.");
    fireEvent.click(within(dialog).getByRole("button", { name: "Retry image" }));
    fireEvent.error(await within(dialog).findByRole("img"));
    expect(within(dialog).getByRole("alert").textContent).toBe("The image could not be loaded.");
    expect(fetchOriginal).toHaveBeenCalledTimes(2);
  });

  it("says when the download failed", async () => {
    const dialog = await openDialog(adapter({ downloadAttachment: async () => Promise.reject(new Error("disk full")) }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Download original" }));
    expect((await within(dialog).findByText("The image could not be downloaded.")).getAttribute("role")).toBe("alert");
  });
});
