// The composer's pop-up lists above the box (slash commands): one-row buttons with an active
// mark that never take the focus from the text area.
import type { ReactNode } from "react";

import { cn } from "../../ui/lib/cn.ts";

export function ComposerMenu({
  label,
  align,
  coarse,
  children,
}: {
  readonly label: string;
  readonly align: "start" | "end";
  readonly coarse: boolean;
  readonly children: ReactNode;
}) {
  return (
    <div
      role="listbox"
      aria-label={label}
      data-coarse={coarse ? "" : undefined}
      className={cn(
        "absolute bottom-full z-20 mb-1 max-h-[min(18rem,40vh)] w-80 max-w-full overflow-y-auto rounded-lg border border-border bg-popover p-1 shadow-lg",
        align === "start" ? "left-0" : "right-0",
      )}
    >
      {children}
    </div>
  );
}

export function ComposerMenuItem({
  active,
  coarse,
  title,
  description,
  onHover,
  onSelect,
  children,
}: {
  readonly active: boolean;
  readonly coarse: boolean;
  readonly title?: string;
  readonly description?: string;
  readonly onHover: () => void;
  readonly onSelect: () => void;
  readonly children: ReactNode;
}) {
  return (
    <button
      type="button"
      role="option"
      aria-selected={active}
      title={title}
      aria-description={description}
      data-active={active ? "" : undefined}
      className={cn("flex w-full items-center gap-2 rounded-md px-2 text-left text-sm", coarse ? "h-10" : "h-7", active && "bg-accent")}
      onMouseDown={(event) => event.preventDefault()}
      onMouseEnter={onHover}
      onClick={onSelect}
    >
      {children}
    </button>
  );
}
