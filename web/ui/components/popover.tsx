import { Popover as PopoverPrimitive } from "@base-ui/react/popover";
import { Tooltip as TooltipPrimitive } from "@base-ui/react/tooltip";
import type { ComponentProps } from "react";

import { cn } from "../lib/cn";

type Classed<T> = Omit<T, "className"> & { className?: string };

const popupMotion =
  "origin-[var(--transform-origin)] transition-[opacity,transform] duration-150 data-[ending-style]:scale-95 data-[ending-style]:opacity-0 data-[starting-style]:scale-95 data-[starting-style]:opacity-0";

export const Popover = PopoverPrimitive.Root;

export function PopoverTrigger(props: ComponentProps<typeof PopoverPrimitive.Trigger>) {
  return <PopoverPrimitive.Trigger data-slot="popover-trigger" {...props} />;
}

export interface PopoverContentProps extends Classed<ComponentProps<typeof PopoverPrimitive.Popup>> {
  side?: ComponentProps<typeof PopoverPrimitive.Positioner>["side"];
  align?: ComponentProps<typeof PopoverPrimitive.Positioner>["align"];
  sideOffset?: number;
}

export function PopoverContent({ className, side, align, sideOffset = 6, children, ...props }: PopoverContentProps) {
  return (
    <PopoverPrimitive.Portal>
      <PopoverPrimitive.Positioner data-slot="popover-positioner" side={side} align={align} sideOffset={sideOffset} className="z-50">
        <PopoverPrimitive.Popup
          data-slot="popover-content"
          className={cn("w-72 rounded-lg border border-border bg-popover p-4 text-popover-foreground shadow-md outline-none", popupMotion, className)}
          {...props}
        >
          <div data-slot="popover-content-sizer">{children}</div>
        </PopoverPrimitive.Popup>
      </PopoverPrimitive.Positioner>
    </PopoverPrimitive.Portal>
  );
}

export function PopoverHeader({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="popover-header" className={cn("mb-2 flex flex-col gap-1", className)} {...props} />;
}

export function PopoverTitle({ className, ...props }: Classed<ComponentProps<typeof PopoverPrimitive.Title>>) {
  return <PopoverPrimitive.Title data-slot="popover-title" className={cn("text-sm font-semibold", className)} {...props} />;
}

export function PopoverDescription({ className, ...props }: Classed<ComponentProps<typeof PopoverPrimitive.Description>>) {
  return <PopoverPrimitive.Description data-slot="popover-description" className={cn("text-sm text-muted-foreground", className)} {...props} />;
}

export const TooltipProvider = TooltipPrimitive.Provider;
export const Tooltip = TooltipPrimitive.Root;

export function TooltipTrigger(props: ComponentProps<typeof TooltipPrimitive.Trigger>) {
  return <TooltipPrimitive.Trigger data-slot="tooltip-trigger" {...props} />;
}

export interface TooltipContentProps extends Classed<ComponentProps<typeof TooltipPrimitive.Popup>> {
  side?: ComponentProps<typeof TooltipPrimitive.Positioner>["side"];
  sideOffset?: number;
}

export function TooltipContent({ className, side, sideOffset = 6, children, ...props }: TooltipContentProps) {
  return (
    <TooltipPrimitive.Portal>
      <TooltipPrimitive.Positioner data-slot="tooltip-positioner" side={side} sideOffset={sideOffset} className="z-50">
        <TooltipPrimitive.Popup
          data-slot="tooltip-content"
          className={cn("rounded-md bg-foreground px-2 py-1 text-xs text-background", popupMotion, className)}
          {...props}
        >
          <div data-slot="tooltip-viewport">{children}</div>
          <TooltipPrimitive.Arrow data-slot="tooltip-arrow" className="size-2 rotate-45 bg-foreground data-[side=bottom]:-top-1 data-[side=top]:-bottom-1" />
        </TooltipPrimitive.Popup>
      </TooltipPrimitive.Positioner>
    </TooltipPrimitive.Portal>
  );
}
