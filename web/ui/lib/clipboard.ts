export const clipboardRefused = "The browser refused to write to the clipboard";

interface ClipboardWriter {
  writeText(text: string): Promise<void>;
}

/** Copies through a hidden read-only text area and the document's copy command, then restores focus. */
function copyThroughTextArea(text: string, doc: Document): boolean {
  const previous = doc.activeElement instanceof HTMLElement ? doc.activeElement : null;
  const area = doc.createElement("textarea");
  area.value = text;
  area.readOnly = true;
  area.setAttribute("aria-hidden", "true");
  area.style.position = "fixed";
  area.style.opacity = "0";
  area.style.pointerEvents = "none";
  doc.body.append(area);
  try {
    area.focus();
    area.select();
    area.setSelectionRange(0, text.length);
    return typeof doc.execCommand === "function" && doc.execCommand("copy");
  } catch {
    return false;
  } finally {
    area.remove();
    previous?.focus();
  }
}

export async function copyToClipboard(
  text: string,
  clipboard: ClipboardWriter | null = globalThis.navigator?.clipboard ?? null,
  doc: Document = document,
): Promise<void> {
  if (clipboard) {
    try {
      await clipboard.writeText(text);
      return;
    } catch {
      // Refused (no permission or no user gesture): fall back to the copy command.
    }
  }
  if (!copyThroughTextArea(text, doc)) throw new Error(clipboardRefused);
}

/** As copyToClipboard, answering whether the copy worked instead of failing. */
export async function tryCopyToClipboard(
  text: string,
  clipboard: ClipboardWriter | null = globalThis.navigator?.clipboard ?? null,
  doc: Document = document,
): Promise<boolean> {
  try {
    await copyToClipboard(text, clipboard, doc);
    return true;
  } catch {
    return false;
  }
}
