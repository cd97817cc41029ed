import { Drawer } from "@base-ui/react/drawer";
import { cva, type VariantProps } from "class-variance-authority";
import { createContext, useContext, type ComponentProps } from "react";

import { cn } from "../lib/cn";
import { CloseIcon } from "./icons";
import { withKitClasses } from "../lib/state-class-name";

export type SheetSide = "top" | "right" | "bottom" | "left";

const swipeDirections = { top: "up", right: "right", bottom: "down", left: "left" } as const;
const SheetSideContext = createContext<SheetSide>("right");

export interface SheetProps extends Omit<ComponentProps<typeof Drawer.Root>, "swipeDirection"> {
  /** The edge the sheet comes from; it is swiped away toward the same edge. */
  side?: SheetSide;
}

export function Sheet({ side = "right", ...props }: SheetProps) {
  return (
    <SheetSideContext.Provider value={side}>
      <Drawer.Root swipeDirection={swipeDirections[side]} {...props} />
    </SheetSideContext.Provider>
  );
}

export function SheetTrigger(props: ComponentProps<typeof Drawer.Trigger>) {
  return <Drawer.Trigger data-slot="sheet-trigger" {...props} />;
}

export function SheetClose(props: ComponentProps<typeof Drawer.Close>) {
  return <Drawer.Close data-slot="sheet-close" {...props} />;
}

// The swipe offset follows the pointer; a nested open sheet shrinks the one beneath it.
export const sheetContentVariants = cva(
  "fixed z-50 flex flex-col bg-popover text-popover-foreground shadow-lg outline-none transition-[transform,opacity] duration-300 ease-(--ease-out-quint) data-[swiping]:duration-0 motion-reduce:transition-opacity [--shrink:calc(1-var(--nested-drawers,0)*0.04)]",
  {
    variants: {
      side: {
        top: "inset-x-0 top-0 max-h-[85dvh] rounded-b-xl border-b border-border [transform:translateY(var(--drawer-swipe-movement-y,0px))_scale(var(--shrink))] data-[starting-style]:[transform:translateY(-100%)] data-[ending-style]:[transform:translateY(-100%)]",
        right: "inset-y-0 right-0 h-full rounded-l-xl border-l border-border [transform:translateX(var(--drawer-swipe-movement-x,0px))_scale(var(--shrink))] data-[starting-style]:[transform:translateX(100%)] data-[ending-style]:[transform:translateX(100%)]",
        bottom: "inset-x-0 bottom-0 max-h-[85dvh] rounded-t-xl border-t border-border [transform:translateY(var(--drawer-swipe-movement-y,0px))_scale(var(--shrink))] data-[starting-style]:[transform:translateY(100%)] data-[ending-style]:[transform:translateY(100%)]",
        left: "inset-y-0 left-0 h-full rounded-r-xl border-r border-border [transform:translateX(var(--drawer-swipe-movement-x,0px))_scale(var(--shrink))] data-[starting-style]:[transform:translateX(-100%)] data-[ending-style]:[transform:translateX(-100%)]",
      },
      size: { default: "", sm: "" },
    },
    compoundVariants: [
      { side: ["left", "right"], size: "default", className: "w-3/4 sm:max-w-sm" },
      { side: ["left", "right"], size: "sm", className: "w-3/4 sm:max-w-xs" },
    ],
    defaultVariants: { side: "right", size: "default" },
  },
);

export interface SheetContentProps extends ComponentProps<typeof Drawer.Popup>, Pick<VariantProps<typeof sheetContentVariants>, "size"> {
  showCloseButton?: boolean;
  showHandle?: boolean;
  innerClassName?: string;
}

export function SheetContent({ className, size, showCloseButton = true, showHandle = true, innerClassName, children, ...props }: SheetContentProps) {
  const side = useContext(SheetSideContext);
  const across = side === "top" || side === "bottom";
  return (
    <Drawer.Portal data-slot="sheet-portal">
      <Drawer.Backdrop
        data-slot="sheet-overlay"
        className="fixed inset-0 z-50 bg-black/50 transition-opacity duration-300 data-[ending-style]:opacity-0 data-[starting-style]:opacity-0"
      />
      <Drawer.Viewport data-slot="sheet-viewport" className="fixed inset-0 z-50">
        <Drawer.Popup
          data-slot="sheet-content"
          data-side={side}
          data-size={size ?? "default"}
          className={withKitClasses(sheetContentVariants({ side, size }), className)}
          {...props}
        >
          {showHandle && (
            <div
              data-slot="sheet-handle"
              aria-hidden="true"
              className={
                across
                  ? "mx-auto my-2 h-1.5 w-12 shrink-0 cursor-grab rounded-full bg-muted-foreground/40"
                  : "absolute top-1/2 h-12 w-1.5 -translate-y-1/2 cursor-grab rounded-full bg-muted-foreground/40 " + (side === "right" ? "left-2" : "right-2")
              }
            />
          )}
          <Drawer.Content data-slot="sheet-inner" className={cn("flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-6", innerClassName)}>
            {children}
          </Drawer.Content>
          {showCloseButton && (
            <Drawer.Close
              data-slot="sheet-close-button"
              aria-label="Close"
              className="absolute top-4 right-4 inline-flex size-7 items-center justify-center rounded-md text-muted-foreground outline-none hover:bg-accent hover:text-accent-foreground focus-visible:ring-[3px] focus-visible:ring-focus-ring"
            >
              <CloseIcon className="size-4" />
            </Drawer.Close>
          )}
        </Drawer.Popup>
      </Drawer.Viewport>
    </Drawer.Portal>
  );
}

export function SheetHeader({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="sheet-header" className={cn("flex flex-col gap-1.5 pr-8", className)} {...props} />;
}

export function SheetTitle({ className, ...props }: ComponentProps<typeof Drawer.Title>) {
  return <Drawer.Title data-slot="sheet-title" className={withKitClasses("text-lg font-semibold", className)} {...props} />;
}

export function SheetDescription({ className, ...props }: ComponentProps<typeof Drawer.Description>) {
  return <Drawer.Description data-slot="sheet-description" className={withKitClasses("text-sm text-muted-foreground", className)} {...props} />;
}
