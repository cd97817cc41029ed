import { afterEach, describe, expect, it, vi } from "vitest";

import { clipboardRefused, copyToClipboard, tryCopyToClipboard } from "./clipboard";

const refusing = { writeText: () => Promise.reject(new DOMException("denied", "NotAllowedError")) };

// The test document has no copy command of its own; each test installs one.
function installCopyCommand(implementation: (command: string) => boolean) {
  const execCommand = vi.fn(implementation);
  Object.defineProperty(document, "execCommand", { value: execCommand, configurable: true });
  return execCommand;
}

describe("clipboard helper", () => {
  afterEach(() => {
    Reflect.deleteProperty(document, "execCommand");
    document.body.replaceChildren();
  });

  it("writes through the clipboard interface when it accepts", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    const execCommand = installCopyCommand(() => true);
    await copyToClipboard("hello", { writeText });
    expect(writeText).toHaveBeenCalledWith("hello");
    expect(execCommand).not.toHaveBeenCalled();
  });

  it.each([
    ["refuses", refusing],
    ["is missing", null],
  ])("falls back to the copy command when the interface %s, and gives the focus back", async (_, clipboard) => {
    const button = document.createElement("button");
    document.body.append(button);
    button.focus();
    let copied = "";
    installCopyCommand((command) => {
      const area = document.querySelector("textarea");
      const wholeSelected = area?.selectionStart === 0 && area.selectionEnd === area.value.length && area.readOnly;
      copied = command === "copy" && wholeSelected ? area.value : "";
      return true;
    });
    await copyToClipboard("fallback text", clipboard);
    expect(copied).toBe("fallback text");
    expect(document.querySelector("textarea")).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it("fails with the refusal text when both ways fail, and the second form answers false", async () => {
    installCopyCommand(() => false);
    await expect(copyToClipboard("x", refusing)).rejects.toThrow(clipboardRefused);
    await expect(tryCopyToClipboard("x", refusing)).resolves.toBe(false);
    await expect(tryCopyToClipboard("x", { writeText: () => Promise.resolve() })).resolves.toBe(true);
  });
});
