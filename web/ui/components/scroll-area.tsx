import { ScrollArea as ScrollAreaPrimitive } from "@base-ui/react/scroll-area";
import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";

import { withKitClasses } from "../lib/state-class-name";

export const scrollBarVariants = cva(
  "flex touch-none p-px opacity-0 transition-opacity duration-150 select-none data-[hovering]:opacity-100 data-[scrolling]:opacity-100 data-[orientation=horizontal]:flex-col",
  {
    variants: {
      size: {
        sm: "data-[orientation=vertical]:w-1.5 data-[orientation=horizontal]:h-1.5",
        default: "data-[orientation=vertical]:w-2.5 data-[orientation=horizontal]:h-2.5",
        lg: "data-[orientation=vertical]:w-3.5 data-[orientation=horizontal]:h-3.5",
      },
    },
    defaultVariants: { size: "default" },
  },
);

export interface ScrollAreaProps extends ComponentProps<typeof ScrollAreaPrimitive.Root>, VariantProps<typeof scrollBarVariants> {
  /** Which scroll bars to draw. */
  scrollbars?: "vertical" | "horizontal" | "both";
  viewportLabel?: string;
}

export function ScrollArea({ className, size, scrollbars = "vertical", viewportLabel, children, ...props }: ScrollAreaProps) {
  return (
    <ScrollAreaPrimitive.Root data-slot="scroll-area" data-size={size ?? "default"} className={withKitClasses("relative overflow-hidden", className)} {...props}>
      <ScrollAreaPrimitive.Viewport
        data-slot="scroll-area-viewport"
        // A scrolled region must be reachable by keyboard; it gets a name when it has one.
        tabIndex={0}
        aria-label={viewportLabel}
        role={viewportLabel ? "region" : undefined}
        className="size-full rounded-[inherit] outline-none focus-visible:ring-[3px] focus-visible:ring-focus-ring"
      >
        <ScrollAreaPrimitive.Content data-slot="scroll-area-content">{children}</ScrollAreaPrimitive.Content>
      </ScrollAreaPrimitive.Viewport>
      {scrollbars !== "horizontal" && <ScrollBar orientation="vertical" size={size} />}
      {scrollbars !== "vertical" && <ScrollBar orientation="horizontal" size={size} />}
      {scrollbars === "both" && <ScrollAreaPrimitive.Corner data-slot="scroll-area-corner" />}
    </ScrollAreaPrimitive.Root>
  );
}

export interface ScrollBarProps extends ComponentProps<typeof ScrollAreaPrimitive.Scrollbar>, VariantProps<typeof scrollBarVariants> {}

export function ScrollBar({ className, size, orientation = "vertical", ...props }: ScrollBarProps) {
  return (
    <ScrollAreaPrimitive.Scrollbar
      data-slot="scroll-area-scrollbar"
      data-size={size ?? "default"}
      orientation={orientation}
      className={withKitClasses(scrollBarVariants({ size }), className)}
      {...props}
    >
      <ScrollAreaPrimitive.Thumb data-slot="scroll-area-thumb" className="relative flex-1 rounded-full bg-border" />
    </ScrollAreaPrimitive.Scrollbar>
  );
}
