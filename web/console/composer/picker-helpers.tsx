// Small parts the session and launch pickers share.
import { useRef, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";

import { cn } from "../../ui/index.ts";

export type PopoverSide = "top" | "bottom";

/**
 * Keeps a popover on the side where it first opened until it closes, so it does not flip
 * while its content grows.
 */
export function useStickySide(defaultSide: PopoverSide): (open: boolean, measured?: PopoverSide) => PopoverSide {
  const side = useRef<PopoverSide | null>(null);
  return (open, measured) => {
    if (!open) {
      side.current = null;
      return defaultSide;
    }
    side.current ??= measured ?? defaultSide;
    return side.current;
  };
}

export function PickerBadge({ tone = "muted", children, className }: { tone?: "accent" | "muted"; children: ReactNode; className?: string }) {
  return (
    <span
      data-slot="picker-badge"
      data-tone={tone}
      className={cn(
        "inline-flex h-4 items-center rounded px-1 text-[0.625rem] font-medium",
        tone === "accent" ? "bg-primary/15 text-primary" : "bg-muted text-muted-foreground",
        className,
      )}
    >
      {children}
    </span>
  );
}

export function PickerFooterNote({ icon, children }: { icon?: ReactNode; children: ReactNode }) {
  return (
    <div data-slot="picker-footer-note" className="flex items-center gap-1.5 px-2 py-1.5 text-xs text-muted-foreground [&_svg]:size-3.5">
      {icon}
      <span className="truncate">{children}</span>
    </div>
  );
}

export interface RowActionProps {
  readonly label: string;
  readonly onRun: () => void;
  readonly children: ReactNode;
  readonly pressed?: boolean;
  /** The menu's search field, which takes the focus back. */
  readonly searchField?: () => HTMLElement | null;
  readonly className?: string;
}

/** A button inside a command-menu row that runs without selecting the row. */
export function RowAction({ label, onRun, children, pressed, searchField, className }: RowActionProps) {
  const run = (event: MouseEvent | KeyboardEvent) => {
    event.preventDefault();
    event.stopPropagation();
    onRun();
    searchField?.()?.focus();
  };
  return (
    <button
      type="button"
      data-slot="row-action"
      aria-label={label}
      aria-pressed={pressed}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={run}
      onKeyDown={(event) => {
        if (event.key === "Enter" || event.key === " ") run(event);
      }}
      className={cn(
        "inline-flex size-6 items-center justify-center rounded opacity-0 group-hover:opacity-100 group-data-[selected=true]:opacity-100 focus-visible:opacity-100 hover:bg-accent [&_svg]:size-3.5",
        pressed && "opacity-100",
        className,
      )}
    >
      {children}
    </button>
  );
}
