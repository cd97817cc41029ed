import { Toolbar as ToolbarPrimitive } from "@base-ui/react/toolbar";
import type { ComponentProps, KeyboardEvent } from "react";

import { withKitClasses } from "../lib/state-class-name";

// Base UI's toolbar keeps one tab stop and moves the focus with the arrow keys; Home and End are ours.
function focusEdgeButton(event: KeyboardEvent<HTMLDivElement>) {
  if (event.key !== "Home" && event.key !== "End") return;
  const buttons = [...event.currentTarget.querySelectorAll<HTMLElement>("[data-slot=toolbar-button]:not([disabled])")];
  const target = event.key === "Home" ? buttons[0] : buttons.at(-1);
  if (!target) return;
  event.preventDefault();
  target.focus();
}

export function Toolbar({ className, orientation = "horizontal", onKeyDown, ...props }: ComponentProps<typeof ToolbarPrimitive.Root>) {
  return (
    <ToolbarPrimitive.Root
      data-slot="toolbar"
      data-orientation={orientation}
      orientation={orientation}
      onKeyDown={(event) => {
        onKeyDown?.(event);
        if (!event.defaultPrevented) focusEdgeButton(event);
      }}
      className={withKitClasses("flex w-fit items-center gap-1 rounded-lg border border-border bg-background p-1 data-[orientation=vertical]:flex-col", className)}
      {...props}
    />
  );
}

export function ToolbarButton({ className, ...props }: ComponentProps<typeof ToolbarPrimitive.Button>) {
  return (
    <ToolbarPrimitive.Button
      data-slot="toolbar-button"
      className={withKitClasses(
        "inline-flex h-8 min-w-8 items-center justify-center gap-1.5 rounded-md px-2 text-sm font-medium outline-none hover:bg-accent hover:text-accent-foreground focus-visible:ring-[3px] focus-visible:ring-focus-ring disabled:pointer-events-none disabled:opacity-50 data-[pressed]:bg-accent [&_svg]:size-4",
        className,
      )}
      {...props}
    />
  );
}

export function ToolbarSeparator({ className, ...props }: ComponentProps<typeof ToolbarPrimitive.Separator>) {
  return (
    <ToolbarPrimitive.Separator
      data-slot="toolbar-separator"
      className={withKitClasses("mx-1 h-5 w-(--hairline) bg-border data-[orientation=horizontal]:mx-0 data-[orientation=horizontal]:my-1 data-[orientation=horizontal]:h-(--hairline) data-[orientation=horizontal]:w-5", className)}
      {...props}
    />
  );
}
