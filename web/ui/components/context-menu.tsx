import { ContextMenu as ContextMenuPrimitive } from "@base-ui/react/context-menu";
import type { VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";

import { menuItemVariants, menuPopupClasses } from "./dropdown-menu";
import { ChevronRightIcon } from "./icons";
import { SafeAreaOverlay } from "./safe-area-overlay";
import { withKitClasses } from "../lib/state-class-name";

export const ContextMenu = ContextMenuPrimitive.Root;
export const ContextMenuSub = ContextMenuPrimitive.SubmenuRoot;

export function ContextMenuTrigger({ className, ...props }: ComponentProps<typeof ContextMenuPrimitive.Trigger>) {
  return <ContextMenuPrimitive.Trigger data-slot="context-menu-trigger" className={withKitClasses("select-none", className)} {...props} />;
}

export function ContextMenuContent({ className, ...props }: ComponentProps<typeof ContextMenuPrimitive.Popup>) {
  return (
    <ContextMenuPrimitive.Portal>
      <ContextMenuPrimitive.Positioner data-slot="context-menu-positioner" className="z-50">
        <ContextMenuPrimitive.Popup data-slot="context-menu-content" className={withKitClasses(menuPopupClasses, className)} {...props} />
      </ContextMenuPrimitive.Positioner>
    </ContextMenuPrimitive.Portal>
  );
}

export interface ContextMenuSubContentProps extends ComponentProps<typeof ContextMenuPrimitive.Popup> {
  /** Draws the pointer's safe path into the submenu. */
  showSafeArea?: boolean;
}

export function ContextMenuSubContent({ className, showSafeArea = false, children, ...props }: ContextMenuSubContentProps) {
  return (
    <ContextMenuPrimitive.Portal>
      <ContextMenuPrimitive.Positioner data-slot="context-menu-sub-positioner" sideOffset={-4} alignOffset={-4} className="z-50">
        <ContextMenuPrimitive.Popup data-slot="context-menu-sub-content" className={withKitClasses(menuPopupClasses, className)} {...props}>
          {children}
          {showSafeArea && <SafeAreaOverlay />}
        </ContextMenuPrimitive.Popup>
      </ContextMenuPrimitive.Positioner>
    </ContextMenuPrimitive.Portal>
  );
}

export interface ContextMenuItemProps extends ComponentProps<typeof ContextMenuPrimitive.Item>, VariantProps<typeof menuItemVariants> {}

export function ContextMenuItem({ className, variant, ...props }: ContextMenuItemProps) {
  return (
    <ContextMenuPrimitive.Item
      data-slot="context-menu-item"
      data-variant={variant ?? "default"}
      className={withKitClasses(`${menuItemVariants({ variant })} active:animate-menu-blink`, className)}
      {...props}
    />
  );
}

export function ContextMenuRadioGroup(props: ComponentProps<typeof ContextMenuPrimitive.RadioGroup>) {
  return <ContextMenuPrimitive.RadioGroup data-slot="context-menu-radio-group" {...props} />;
}

export function ContextMenuRadioItem({ className, children, ...props }: ComponentProps<typeof ContextMenuPrimitive.RadioItem>) {
  // A radio choice keeps the menu open, as in the dropdown menu.
  return (
    <ContextMenuPrimitive.RadioItem
      data-slot="context-menu-radio-item"
      closeOnClick={false}
      className={withKitClasses(`${menuItemVariants()} pl-8`, className)}
      {...props}
    >
      <ContextMenuPrimitive.RadioItemIndicator
        data-slot="context-menu-radio-item-indicator"
        className="absolute left-2.5 inline-flex size-2 rounded-full bg-current"
      />
      {children}
    </ContextMenuPrimitive.RadioItem>
  );
}

export function ContextMenuGroup(props: ComponentProps<typeof ContextMenuPrimitive.Group>) {
  return <ContextMenuPrimitive.Group data-slot="context-menu-group" {...props} />;
}

export function ContextMenuLabel({ className, ...props }: ComponentProps<typeof ContextMenuPrimitive.GroupLabel>) {
  return (
    <ContextMenuPrimitive.GroupLabel
      data-slot="context-menu-label"
      className={withKitClasses("px-2 py-1.5 text-xs font-medium text-muted-foreground", className)}
      {...props}
    />
  );
}

export function ContextMenuSeparator({ className, ...props }: ComponentProps<typeof ContextMenuPrimitive.Separator>) {
  return <ContextMenuPrimitive.Separator data-slot="context-menu-separator" className={withKitClasses("-mx-1 my-1 h-(--hairline) bg-border", className)} {...props} />;
}

export function ContextMenuSubTrigger({ className, children, ...props }: ComponentProps<typeof ContextMenuPrimitive.SubmenuTrigger>) {
  return (
    <ContextMenuPrimitive.SubmenuTrigger
      data-slot="context-menu-sub-trigger"
      className={withKitClasses(`${menuItemVariants()} data-[popup-open]:bg-popup-highlight`, className)}
      {...props}
    >
      {children}
      <ChevronRightIcon data-slot="context-menu-sub-trigger-icon" className="ml-auto" />
    </ContextMenuPrimitive.SubmenuTrigger>
  );
}
