import { Code, ConnectError } from "@connectrpc/connect";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { toast } from "../frame/toasts/toast.ts";
import type { ReportRequest, ReportResult } from "./problem-report.ts";
import ReportProblemDialog, { type ReportProblemDialogProps } from "./ReportProblemDialog.tsx";
import { sessionOfDetail } from "./ReportProblemLauncher.tsx";
import { PrepareImageError, type PreparedImage } from "./screenshot-preparer.ts";

afterEach(cleanup);
beforeEach(() => vi.restoreAllMocks());

const image = (name: string, type = "image/png") => new File([new Uint8Array(2048)], name, { type });

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

function renderDialog(overrides: Partial<ReportProblemDialogProps> = {}) {
  const requests: ReportRequest[] = [];
  const outcome = { next: deferred<ReportResult>() };
  const onOpenChange = vi.fn();
  const props: ReportProblemDialogProps = {
    open: true,
    onOpenChange,
    source: "app",
    reportClient: {
      reportProblem: (request) => {
        requests.push(request);
        return outcome.next.promise;
      },
    },
    prepareScreenshot: async (file): Promise<PreparedImage> => ({
      name: file.name,
      mimeType: file.type,
      bytes: new Blob([new Uint8Array(3 * 1024)], { type: file.type }),
    }),
    ...overrides,
  };
  render(<ReportProblemDialog {...props} />);
  return { requests, outcome, onOpenChange };
}

const describe_ = () => screen.getByPlaceholderText("What were you doing, what did you expect, and what happened instead?");
const type = (text: string) => fireEvent.change(describe_(), { target: { value: text } });
const send = () => fireEvent.click(screen.getByRole("button", { name: "Send report" }));
const pick = (files: File[]) => fireEvent.change(screen.getByLabelText("Choose screenshots"), { target: { files } });

describe("ReportProblemDialog", () => {
  it("shows the general texts and sends a bug report with both check boxes as set", async () => {
    const { requests } = renderDialog();
    expect(screen.getByText("Report a problem")).toBeTruthy();
    expect(screen.getByText("Tell us what went wrong. A person on the Mirtolex team reads every report.")).toBeTruthy();
    expect(
      screen.getByText("Your recent steps, console messages and errors from this app, so we can find the cause. Never your prompts, messages or code."),
    ).toBeTruthy();
    fireEvent.click(screen.getByText("You may contact me about this report"));
    type("  It froze.  ");
    send();
    expect(requests).toHaveLength(1);
    expect(requests[0]).toMatchObject({ category: "bug", description: "It froze.", includeDiagnostics: true, contactOk: true, images: [] });
  });

  it("names the session and starts from the session category", () => {
    const { requests } = renderDialog({ session: { projectId: "p", runId: "r", title: "Fix the login" } });
    expect(screen.getByText("Report this session")).toBeTruthy();
    expect(screen.getByText(/The report names it, so we can look at it\./)).toBeTruthy();
    expect(screen.getByText("Fix the login")).toBeTruthy();
    type("Wrong answer");
    send();
    expect(requests[0]!.category).toBe("session");
  });

  it.each([
    ["empty", "", "Describe the problem so we can look into it."],
    ["blank", "   ", "Describe the problem so we can look into it."],
    ["5001 characters long", "x".repeat(5001), "Keep it under 5,000 characters."],
  ])("sends nothing for a description %s and says why, focus back in the text", (_name, text, message) => {
    const { requests } = renderDialog();
    type(text);
    send();
    expect(requests).toEqual([]);
    expect(screen.getByText(message)).toBeTruthy();
    expect(document.activeElement).toBe(describe_());
  });

  it("shows the description's error once the user leaves it with text in it", () => {
    renderDialog();
    fireEvent.blur(describe_());
    expect(screen.queryByText("Keep it under 5,000 characters.")).toBeNull();
    type("x".repeat(5001));
    fireEvent.blur(describe_());
    expect(screen.getByText("Keep it under 5,000 characters.")).toBeTruthy();
  });

  it("accepts five of six images, prepares them and sends the prepared ones", async () => {
    const pending = deferred<PreparedImage>();
    let calls = 0;
    const { requests } = renderDialog({
      prepareScreenshot: async (file) => {
        calls++;
        if (file.name === "e.png") return pending.promise;
        return { name: `${file.name}.webp`, mimeType: "image/webp", bytes: new Blob([new Uint8Array(1536)]) };
      },
    });
    pick(["a", "b", "c", "d", "e", "f"].map((name) => image(`${name}.png`)));
    expect(screen.getByText("A report takes up to 5 screenshots.")).toBeTruthy();
    expect(screen.getByText("5 screenshots added")).toBeTruthy();
    expect(calls).toBe(5);
    await waitFor(() => expect(screen.getAllByText("2 KiB")).toHaveLength(4));
    expect(screen.getByText("Preparing")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Send report" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Add screenshots" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => pending.resolve({ name: "e.webp", mimeType: "image/webp", bytes: new Blob([new Uint8Array(100)]) }));
    expect(screen.getByText("100 B")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Remove b.png" }));
    expect(screen.getByText("Removed b.png")).toBeTruthy();
    expect(screen.queryByText("A report takes up to 5 screenshots.")).toBeNull();
    type("Broken");
    send();
    expect(requests[0]!.images.map((prepared) => prepared.name)).toEqual(["a.png.webp", "c.png.webp", "d.png.webp", "e.webp"]);
  });

  it("turns away other types and removes an image that cannot be prepared, naming it", async () => {
    renderDialog({
      prepareScreenshot: async () => {
        throw new PrepareImageError("unreadable");
      },
    });
    pick([image("clip.gif", "image/gif")]);
    expect(screen.getByText("clip.gif isn't a PNG, JPEG or WebP image.")).toBeTruthy();
    pick([image("broken.png")]);
    await waitFor(() => expect(screen.getByText("broken.png: That image could not be read.")).toBeTruthy());
    expect(screen.queryByRole("button", { name: "Remove broken.png" })).toBeNull();
  });

  it("adds pasted images under their own or the pasted name", async () => {
    renderDialog();
    const form = describe_().closest("form")!;
    fireEvent.paste(form, { clipboardData: { files: [image(""), new File(["x"], "notes.txt", { type: "text/plain" })] } });
    await waitFor(() => expect(screen.getByText("Pasted screenshot.png")).toBeTruthy());
    expect(screen.getByText("Screenshot added")).toBeTruthy();
  });

  it("disables everything while sending, shows the upload progress, then closes with the reference toast", async () => {
    const success = vi.spyOn(toast, "success").mockReturnValue("");
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const { requests, outcome, onOpenChange } = renderDialog();
    pick([image("a.png")]);
    await waitFor(() => expect(screen.getByText("3 KiB")).toBeTruthy());
    type("Broken");
    send();
    expect(screen.getByRole("button", { name: "Sending" })).toBeTruthy();
    expect((describe_() as HTMLTextAreaElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Cancel" }) as HTMLButtonElement).disabled).toBe(true);
    act(() => requests[0]!.onProgress!(0.426));
    expect(screen.getByText("Uploading screenshots")).toBeTruthy();
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("43");
    await act(async () => outcome.next.resolve({ reportId: "abcdef12-3456", reference: "abcdef12", unattached: [] }));
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(success).toHaveBeenCalledWith("Report sent", expect.objectContaining({ description: "Reference abcdef12. Quote it if you contact support." }));
    const action = success.mock.calls[0]![1]!.action!;
    expect(action.label).toBe("Copy");
    action.onClick({ preventDefault: () => {}, defaultPrevented: false });
    await waitFor(() => expect(success).toHaveBeenCalledWith("Reference copied"));
    expect(writeText).toHaveBeenCalledWith("abcdef12");
  });

  it("warns when files were left out, and offers the reference as text when copying fails", async () => {
    const warning = vi.spyOn(toast, "warning").mockReturnValue("");
    const error = vi.spyOn(toast, "error").mockReturnValue("");
    Object.defineProperty(navigator, "clipboard", { value: { writeText: async () => Promise.reject(new Error("no")) }, configurable: true });
    const { outcome } = renderDialog();
    type("Broken");
    send();
    await act(async () => outcome.next.resolve({ reportId: "r", reference: "abcdef12", unattached: ["a.png", "b.png"] }));
    expect(warning).toHaveBeenCalledWith(
      "Report sent without some files",
      expect.objectContaining({ description: "Reference abcdef12. These couldn't be attached: a.png, b.png." }),
    );
    warning.mock.calls[0]![1]!.action!.onClick({ preventDefault: () => {}, defaultPrevented: false });
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith("Couldn't copy the reference", { description: "Select it instead: abcdef12" }),
    );
  });

  it.each([
    ["ResourceExhausted", new ConnectError("slow down", Code.ResourceExhausted), "You've sent several reports recently. Try again in a little while."],
    ["any other failure", new Error("offline"), "We couldn't send your report. Check your connection and try again; what you wrote is still here."],
  ])("keeps what the user wrote after %s and says so", async (_name, failure, text) => {
    const { outcome, onOpenChange } = renderDialog();
    type("Keep this text");
    send();
    await act(async () => outcome.next.reject(failure));
    expect(screen.getByText(text)).toBeTruthy();
    expect((describe_() as HTMLTextAreaElement).value).toBe("Keep this text");
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Send report" })).toBeTruthy();
  });
});

describe("the launcher's detail", () => {
  it.each([
    [undefined, undefined],
    ["run-1", undefined],
    [{ runId: "" }, undefined],
    [{ runId: 7 }, undefined],
    [{ runId: "r1" }, { projectId: "", runId: "r1", title: "This session" }],
    [{ runId: "r1", projectId: "p1", title: "   " }, { projectId: "p1", runId: "r1", title: "This session" }],
    [{ runId: "r1", projectId: 3, title: "Fix it" }, { projectId: "", runId: "r1", title: "Fix it" }],
  ])("%j opens %j", (detail, session) => {
    expect(sessionOfDetail(detail)).toEqual(session);
  });
});
