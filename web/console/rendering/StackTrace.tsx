// A JavaScript stack trace: the error line as a toggle, the frames below it with library and
// runtime frames dimmed.
import { IconAlertTriangle, IconChevronDown } from "@tabler/icons-react";
import { useState } from "react";

import { cn } from "../../ui/index.ts";
import { CopyButton } from "./CodeBlock.tsx";
import { frameText, parseStackTrace } from "./stack-trace-parser.ts";

export function StackTrace({ text, defaultOpen = false }: { text: string; defaultOpen?: boolean }) {
  const [open, setOpen] = useState(defaultOpen);
  const parsed = parseStackTrace(text);
  return (
    <div data-slot="stack-trace" className="my-2 overflow-hidden rounded-lg border border-border">
      <div className="flex items-center gap-2 px-3 py-1.5">
        <button type="button" aria-label="Stack trace" aria-expanded={open} className="flex min-w-0 flex-1 items-center gap-2 text-left text-sm" onClick={() => setOpen(!open)}>
          <IconAlertTriangle aria-hidden className="size-4 shrink-0 text-destructive" />
          {parsed.type && <span className="font-medium">{parsed.type}</span>}
          <span className="min-w-0 truncate text-muted-foreground">{parsed.message}</span>
        </button>
        <CopyButton text={text} label="Copy stack trace" />
        <IconChevronDown aria-hidden className={cn("size-4 transition-transform", open && "rotate-180")} />
      </div>
      {open && (
        <div role="region" aria-label="Stack frames" tabIndex={0} className="max-h-[400px] overflow-auto border-t border-border px-3 py-2 font-mono text-xs">
          {parsed.frames.length === 0
            ? "No stack frames"
            : parsed.frames.map((frame, index) => (
                <div key={index} className={cn(frame.internal && "opacity-50")}>
                  {frameText(frame)}
                </div>
              ))}
        </div>
      )}
    </div>
  );
}
