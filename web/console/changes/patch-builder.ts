// A unified patch of one file made from two texts, with its hunks placed at given first line numbers.
import { parseDiffFromFile } from "@pierre/diffs";

function endedWithLineFeed(text: string): string {
  return text === "" || text.endsWith("\n") ? text : `${text}\n`;
}

function withoutLineFeed(line: string): string {
  return line.endsWith("\n") ? line.slice(0, -1) : line;
}

export function buildUnifiedPatch(path: string, oldText: string, newText: string, firstOldLine = 1, firstNewLine = 1): string {
  const diff = parseDiffFromFile(
    { name: path, contents: endedWithLineFeed(oldText) },
    { name: path, contents: endedWithLineFeed(newText) },
  );
  const out = [`--- a/${path}`, `+++ b/${path}`];
  for (const hunk of diff.hunks) {
    const oldStart = hunk.deletionStart + firstOldLine - 1;
    const newStart = hunk.additionStart + firstNewLine - 1;
    out.push(`@@ -${oldStart},${hunk.deletionCount} +${newStart},${hunk.additionCount} @@`);
    for (const block of hunk.hunkContent) {
      if (block.type === "context") {
        for (let line = 0; line < block.lines; line += 1) out.push(` ${withoutLineFeed(diff.additionLines[block.additionLineIndex + line] ?? "")}`);
        continue;
      }
      for (let line = 0; line < block.deletions; line += 1) out.push(`-${withoutLineFeed(diff.deletionLines[block.deletionLineIndex + line] ?? "")}`);
      for (let line = 0; line < block.additions; line += 1) out.push(`+${withoutLineFeed(diff.additionLines[block.additionLineIndex + line] ?? "")}`);
    }
  }
  return `${out.join("\n")}\n`;
}
