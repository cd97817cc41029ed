// A tool's unified patch as numbered lines for the diff block.

export type DiffLineKind = "hunk" | "added" | "removed" | "context";

export interface DiffLine {
  readonly kind: DiffLineKind;
  readonly text: string;
  readonly oldNumber?: number;
  readonly newNumber?: number;
}

const HUNK = /^@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@/;

/** The lines from the first hunk header on; the first header itself is not drawn. */
export function diffLines(patch: string): DiffLine[] {
  const start = patch.search(/^@@/m);
  if (start === -1) return [];
  const lines = patch.slice(start).replace(/\n$/, "").split("\n");
  const out: DiffLine[] = [];
  let oldLine = 0;
  let newLine = 0;
  lines.forEach((text, index) => {
    const hunk = HUNK.exec(text);
    if (hunk) {
      oldLine = Number(hunk[1]);
      newLine = Number(hunk[2]);
      if (index > 0) out.push({ kind: "hunk", text });
      return;
    }
    if (text.startsWith("+")) out.push({ kind: "added", text: text.slice(1), newNumber: newLine++ });
    else if (text.startsWith("-")) out.push({ kind: "removed", text: text.slice(1), oldNumber: oldLine++ });
    else out.push({ kind: "context", text: text.startsWith(" ") ? text.slice(1) : text, oldNumber: oldLine++, newNumber: newLine++ });
  });
  return out;
}

const MAX_HANG = 40;

/** The columns a wrapped line hangs under: its own indentation, tabs to the next multiple of 8. */
export function hangingIndent(text: string): number {
  let columns = 0;
  for (const char of text) {
    if (char === " ") columns += 1;
    else if (char === "\t") columns = (Math.floor(columns / 8) + 1) * 8;
    else break;
    if (columns >= MAX_HANG) return MAX_HANG;
  }
  return columns;
}

/** Digits the number gutter needs. */
export function gutterDigits(lines: readonly DiffLine[]): number {
  let largest = 0;
  for (const line of lines) largest = Math.max(largest, line.oldNumber ?? 0, line.newNumber ?? 0);
  return String(largest).length;
}

export const DIFF_MARKS: Readonly<Record<DiffLineKind, { mark: string; spoken: string }>> = {
  added: { mark: "+", spoken: "Added: " },
  removed: { mark: "−", spoken: "Removed: " },
  context: { mark: " ", spoken: "" },
  hunk: { mark: "", spoken: "" },
};
