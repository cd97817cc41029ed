import { Menu } from "@base-ui/react/menu";
import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";

import { ChevronRightIcon } from "./icons";
import { SafeAreaOverlay } from "./safe-area-overlay";
import { withKitClasses } from "../lib/state-class-name";

export const DropdownMenu = Menu.Root;
export const DropdownMenuSub = Menu.SubmenuRoot;

export function DropdownMenuTrigger(props: ComponentProps<typeof Menu.Trigger>) {
  return <Menu.Trigger data-slot="dropdown-menu-trigger" {...props} />;
}

export const menuPopupClasses =
  "z-50 min-w-40 origin-[var(--transform-origin)] overflow-hidden rounded-lg border border-border bg-popover p-1 text-popover-foreground shadow-md outline-none transition-[opacity,transform] duration-150 data-[ending-style]:scale-95 data-[ending-style]:opacity-0 data-[starting-style]:scale-95 data-[starting-style]:opacity-0";

export interface DropdownMenuContentProps extends ComponentProps<typeof Menu.Popup> {
  sideOffset?: number;
  align?: ComponentProps<typeof Menu.Positioner>["align"];
  side?: ComponentProps<typeof Menu.Positioner>["side"];
}

export function DropdownMenuContent({ className, sideOffset = 4, align, side, ...props }: DropdownMenuContentProps) {
  return (
    <Menu.Portal>
      <Menu.Positioner sideOffset={sideOffset} align={align} side={side} className="z-50">
        <Menu.Popup data-slot="dropdown-menu-content" className={withKitClasses(menuPopupClasses, className)} {...props} />
      </Menu.Positioner>
    </Menu.Portal>
  );
}

export interface DropdownMenuSubContentProps extends ComponentProps<typeof Menu.Popup> {
  /** Draws the pointer's safe path into the submenu. */
  showSafeArea?: boolean;
}

export function DropdownMenuSubContent({ className, showSafeArea = false, children, ...props }: DropdownMenuSubContentProps) {
  return (
    <Menu.Portal>
      <Menu.Positioner sideOffset={-4} alignOffset={-4} className="z-50">
        <Menu.Popup data-slot="dropdown-menu-sub-content" className={withKitClasses(menuPopupClasses, className)} {...props}>
          {children}
          {showSafeArea && <SafeAreaOverlay />}
        </Menu.Popup>
      </Menu.Positioner>
    </Menu.Portal>
  );
}

export const menuItemVariants = cva(
  "relative flex cursor-default items-center gap-2 rounded-md px-2 py-1.5 text-sm outline-none select-none data-[disabled]:pointer-events-none data-[disabled]:opacity-50 data-[highlighted]:bg-popup-highlight [&_svg]:size-4 [&_svg]:shrink-0",
  {
    variants: {
      variant: {
        default: "data-[highlighted]:text-accent-foreground",
        destructive: "text-destructive data-[highlighted]:bg-destructive/10",
      },
    },
    defaultVariants: { variant: "default" },
  },
);

export interface DropdownMenuItemProps extends ComponentProps<typeof Menu.Item>, VariantProps<typeof menuItemVariants> {}

export function DropdownMenuItem({ className, variant, ...props }: DropdownMenuItemProps) {
  // The chosen item blinks once while the menu closes.
  return (
    <Menu.Item
      data-slot="dropdown-menu-item"
      data-variant={variant ?? "default"}
      className={withKitClasses(`${menuItemVariants({ variant })} active:animate-menu-blink`, className)}
      {...props}
    />
  );
}

function CheckMark() {
  return (
    <svg viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.25" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="m5 12.5 4.5 4.5L19 7.5" />
    </svg>
  );
}

export function DropdownMenuCheckboxItem({ className, children, ...props }: ComponentProps<typeof Menu.CheckboxItem>) {
  return (
    <Menu.CheckboxItem
      data-slot="dropdown-menu-checkbox-item"
      closeOnClick={false}
      className={withKitClasses(`${menuItemVariants()} pl-8`, className)}
      {...props}
    >
      <Menu.CheckboxItemIndicator data-slot="dropdown-menu-checkbox-item-indicator" className="absolute left-2 inline-flex">
        <CheckMark />
      </Menu.CheckboxItemIndicator>
      {children}
    </Menu.CheckboxItem>
  );
}

export function DropdownMenuRadioGroup(props: ComponentProps<typeof Menu.RadioGroup>) {
  return <Menu.RadioGroup data-slot="dropdown-menu-radio-group" {...props} />;
}

export function DropdownMenuRadioItem({ className, children, ...props }: ComponentProps<typeof Menu.RadioItem>) {
  return (
    <Menu.RadioItem
      data-slot="dropdown-menu-radio-item"
      closeOnClick={false}
      className={withKitClasses(`${menuItemVariants()} pl-8`, className)}
      {...props}
    >
      <Menu.RadioItemIndicator data-slot="dropdown-menu-radio-item-indicator" className="absolute left-2.5 inline-flex size-2 rounded-full bg-current" />
      {children}
    </Menu.RadioItem>
  );
}

export function DropdownMenuGroup(props: ComponentProps<typeof Menu.Group>) {
  return <Menu.Group data-slot="dropdown-menu-group" {...props} />;
}

export function DropdownMenuLabel({ className, ...props }: ComponentProps<typeof Menu.GroupLabel>) {
  return <Menu.GroupLabel data-slot="dropdown-menu-label" className={withKitClasses("px-2 py-1.5 text-xs font-medium text-muted-foreground", className)} {...props} />;
}

export function DropdownMenuSeparator({ className, ...props }: ComponentProps<typeof Menu.Separator>) {
  return <Menu.Separator data-slot="dropdown-menu-separator" className={withKitClasses("-mx-1 my-1 h-(--hairline) bg-border", className)} {...props} />;
}

export function DropdownMenuSubTrigger({ className, children, ...props }: ComponentProps<typeof Menu.SubmenuTrigger>) {
  return (
    <Menu.SubmenuTrigger data-slot="dropdown-menu-sub-trigger" className={withKitClasses(`${menuItemVariants()} data-[popup-open]:bg-popup-highlight`, className)} {...props}>
      {children}
      <ChevronRightIcon data-slot="dropdown-menu-sub-trigger-icon" className="ml-auto" />
    </Menu.SubmenuTrigger>
  );
}
