// A tool's patch: numbered lines with marks, wrapped lines hanging under their own indentation.
import { cn } from "../../ui/index.ts";
import { DIFF_MARKS, diffLines, gutterDigits, hangingIndent } from "./diff-lines.ts";

const KIND_CLASSES = {
  added: "bg-success/10",
  removed: "bg-destructive/10",
  context: "",
  hunk: "text-muted-foreground bg-muted/60",
} as const;

// Each number column is as wide as the largest number, its padding outside that width: the old
// and new numbers never run together.
const NUMBER_CELL = "box-content shrink-0 text-right tabular-nums text-muted-foreground select-none";

export function DiffBlock({ patch, wrap = true, className }: { patch: string; wrap?: boolean; className?: string }) {
  const lines = diffLines(patch);
  const width = `${gutterDigits(lines)}ch`;
  return (
    <div data-slot="diff-block" className={cn("overflow-x-auto rounded-lg border border-border font-mono text-[13px] leading-5", className)}>
      {lines.map((line, index) => {
        const { mark, spoken } = DIFF_MARKS[line.kind];
        const hang = wrap ? hangingIndent(line.text) : 0;
        return (
          <div key={index} data-kind={line.kind} className={cn("flex", KIND_CLASSES[line.kind])}>
            {line.kind !== "hunk" && (
              <>
                <span aria-hidden data-slot="diff-old-number" className={cn(NUMBER_CELL, "pl-2")} style={{ width }}>
                  {line.oldNumber ?? ""}
                </span>
                <span aria-hidden data-slot="diff-new-number" className={cn(NUMBER_CELL, "pl-3")} style={{ width }}>
                  {line.newNumber ?? ""}
                </span>
                <span aria-hidden data-slot="diff-mark" className="box-content w-[1ch] shrink-0 px-2 text-center select-none">
                  {mark}
                </span>
              </>
            )}
            <span
              className={cn("min-w-0 flex-1 pr-2", wrap ? "whitespace-pre-wrap break-words" : "whitespace-pre")}
              style={hang ? { paddingLeft: `${hang}ch`, textIndent: `-${hang}ch` } : undefined}
            >
              {spoken && <span className="sr-only">{spoken}</span>}
              {line.text}
            </span>
          </div>
        );
      })}
    </div>
  );
}
