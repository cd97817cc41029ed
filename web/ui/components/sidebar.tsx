import { cva, type VariantProps } from "class-variance-authority";
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ComponentProps, type CSSProperties } from "react";

import { specMatches, type KeySpec } from "../hooks/use-keyboard-shortcuts";
import { useMediaQuery } from "../hooks/use-media-query";
import { cn } from "../lib/cn";
import { keyboardPlatform } from "../lib/hotkeys";
import { Sheet, SheetContent, SheetTitle } from "./sheet";

const toggleSpec: KeySpec = { code: "KeyB", mod: true };

export const sidebarWidth = "16rem";
export const sidebarWidthIcon = "3rem";
export const sidebarWidthSheet = "18rem";
export const mobileBreakpointPx = 768;

interface SidebarContextValue {
  open: boolean;
  setOpen: (open: boolean) => void;
  toggle: () => void;
  isMobile: boolean;
  /** Whether the sheet that stands in for the sidebar on narrow windows is open. */
  openMobile: boolean;
  setOpenMobile: (open: boolean) => void;
  state: "expanded" | "collapsed";
}

const SidebarContext = createContext<SidebarContextValue | null>(null);

export function useSidebar(): SidebarContextValue {
  const context = useContext(SidebarContext);
  if (!context) throw new Error("<Sidebar> must be used within <SidebarProvider>.");
  return context;
}

function useIsMobile(): boolean {
  return useMediaQuery(`(max-width: ${mobileBreakpointPx - 1}px)`);
}

export interface SidebarProviderProps extends ComponentProps<"div"> {
  defaultOpen?: boolean;
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
}

/** Keeps the sidebar's open state; "mod+b" toggles the innermost sidebar holding the focus. */
export function SidebarProvider({ defaultOpen = true, open: controlled, onOpenChange, className, style, children, ...props }: SidebarProviderProps) {
  const [uncontrolled, setUncontrolled] = useState(defaultOpen);
  const open = controlled ?? uncontrolled;
  const isMobile = useIsMobile();
  const wrapper = useRef<HTMLDivElement | null>(null);
  const setOpen = useCallback(
    (next: boolean) => {
      if (controlled === undefined) setUncontrolled(next);
      onOpenChange?.(next);
    },
    [controlled, onOpenChange],
  );
  const [openMobile, setOpenMobile] = useState(false);
  const toggle = useCallback(() => (isMobile ? setOpenMobile(!openMobile) : setOpen(!open)), [isMobile, openMobile, open, setOpen]);
  const outer = useContext(SidebarContext);
  const latestToggle = useRef(toggle);
  latestToggle.current = toggle;
  useEffect(() => {
    // Nested providers: inner ones listen first; the innermost wrapper holding the focus
    // answers, and the outermost answers when no wrapper holds it.
    const platform = keyboardPlatform();
    const onKeyDown = (event: KeyboardEvent) => {
      if (!specMatches(toggleSpec, event, platform)) return;
      const holdsFocus = wrapper.current?.contains(document.activeElement) === true;
      if (!holdsFocus && outer) return;
      event.preventDefault();
      latestToggle.current();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [outer]);
  const value = useMemo<SidebarContextValue>(
    () => ({ open, setOpen, toggle, isMobile, openMobile, setOpenMobile, state: open ? "expanded" : "collapsed" }),
    [open, setOpen, toggle, isMobile, openMobile],
  );
  return (
    <SidebarContext.Provider value={value}>
      <div
        ref={wrapper}
        data-slot="sidebar-wrapper"
        data-state={value.state}
        style={{ "--sidebar-width": sidebarWidth, "--sidebar-width-icon": sidebarWidthIcon, ...style } as CSSProperties}
        className={cn("group/sidebar-wrapper flex min-h-svh w-full", className)}
        {...props}
      >
        {children}
      </div>
    </SidebarContext.Provider>
  );
}

export interface SidebarProps extends ComponentProps<"div"> {
  side?: "left" | "right";
  collapsible?: "offcanvas" | "icon" | "none";
}

export function Sidebar({ side = "left", collapsible = "offcanvas", className, children, ...props }: SidebarProps) {
  const { state, isMobile, openMobile, setOpenMobile } = useSidebar();
  const collapsed = state === "collapsed" && collapsible !== "none";
  const inner = (
    <div data-slot="sidebar-inner" className="flex size-full flex-col">
      <div data-slot="sidebar-container" className="flex min-h-0 w-(--sidebar-width) flex-1 flex-col group-data-[collapsible=icon]/sidebar:w-(--sidebar-width-icon)">
        {children}
      </div>
    </div>
  );
  if (isMobile && collapsible !== "none") {
    // Narrow windows: the sidebar slides in over the page as a sheet from its side.
    return (
      <Sheet side={side} open={openMobile} onOpenChange={setOpenMobile}>
        <SheetContent
          showHandle={false}
          showCloseButton={false}
          className="w-(--sidebar-width) max-w-none border-0 bg-sidebar p-0 text-sidebar-foreground sm:max-w-none"
          innerClassName="gap-0 p-0"
          style={{ "--sidebar-width": sidebarWidthSheet } as CSSProperties}
        >
          <SheetTitle className="sr-only">Sidebar</SheetTitle>
          <div
            data-slot="sidebar"
            data-state={openMobile ? "expanded" : "collapsed"}
            data-side={side}
            data-mobile
            className={cn("group/sidebar flex h-full flex-col", className)}
            {...props}
          >
            {inner}
          </div>
        </SheetContent>
      </Sheet>
    );
  }
  const width = collapsed ? (collapsible === "icon" ? sidebarWidthIcon : "0") : sidebarWidth;
  return (
    <div
      data-slot="sidebar"
      data-state={collapsible === "none" ? "expanded" : state}
      data-side={side}
      data-collapsible={collapsed ? collapsible : ""}
      className={cn(
        "group/sidebar relative flex h-svh shrink-0 flex-col overflow-hidden bg-sidebar text-sidebar-foreground transition-[width] duration-200 ease-out-quint",
        side === "right" && "order-last",
        className,
      )}
      style={{ width }}
      {...props}
    >
      {inner}
    </div>
  );
}

export function SidebarTrigger({ className, onClick, ...props }: ComponentProps<"button">) {
  const { toggle, open, isMobile, openMobile } = useSidebar();
  return (
    <button
      type="button"
      data-slot="sidebar-trigger"
      aria-label="Toggle sidebar"
      aria-expanded={isMobile ? openMobile : open}
      className={cn("inline-flex size-7 items-center justify-center rounded-md outline-none hover:bg-accent focus-visible:ring-2 focus-visible:ring-focus-ring", className)}
      onClick={(event) => {
        onClick?.(event);
        toggle();
      }}
      {...props}
    />
  );
}

export function SidebarInset({ className, ...props }: ComponentProps<"main">) {
  return <main data-slot="sidebar-inset" className={cn("relative flex min-w-0 flex-1 flex-col bg-background", className)} {...props} />;
}

const part = (slot: string, base: string) =>
  function SidebarPart({ className, ...props }: ComponentProps<"div">) {
    return <div data-slot={slot} className={cn(base, className)} {...props} />;
  };

export const SidebarHeader = part("sidebar-header", "flex flex-col gap-2 p-2");
export const SidebarFooter = part("sidebar-footer", "mt-auto flex flex-col gap-2 p-2");
export const SidebarContent = part("sidebar-content", "flex min-h-0 flex-1 flex-col gap-2 overflow-auto");
export const SidebarGroup = part("sidebar-group", "relative flex w-full min-w-0 flex-col p-2");

export function SidebarMenu({ className, ...props }: ComponentProps<"ul">) {
  return <ul data-slot="sidebar-menu" className={cn("flex w-full min-w-0 flex-col gap-1", className)} {...props} />;
}

export function SidebarMenuItem({ className, ...props }: ComponentProps<"li">) {
  return <li data-slot="sidebar-menu-item" className={cn("group/menu-item relative", className)} {...props} />;
}

export function SidebarMenuSub({ className, ...props }: ComponentProps<"ul">) {
  return <ul data-slot="sidebar-menu-sub" className={cn("mx-3.5 flex min-w-0 flex-col gap-1 border-l border-sidebar-border px-2.5 py-0.5", className)} {...props} />;
}

export function SidebarMenuBadge({ className, ...props }: ComponentProps<"span">) {
  return <span data-slot="sidebar-menu-badge" className={cn("pointer-events-none absolute right-1 top-1.5 flex h-5 min-w-5 items-center justify-center rounded-md px-1 text-xs tabular-nums", className)} {...props} />;
}

export const sidebarMenuButtonVariants = cva(
  "peer/menu-button flex w-full items-center gap-2 overflow-hidden rounded-md p-2 text-left text-sm outline-none transition-[width,height,padding] hover:bg-sidebar-accent hover:text-sidebar-accent-foreground focus-visible:ring-2 focus-visible:ring-sidebar-ring data-[active=true]:bg-sidebar-accent data-[active=true]:font-medium [&>svg]:size-4 [&>svg]:shrink-0 [&>span:last-child]:truncate group-data-[collapsible=icon]/sidebar:size-8 group-data-[collapsible=icon]/sidebar:p-2",
  {
    variants: {
      variant: { default: "", outline: "bg-background shadow-[0_0_0_var(--hairline)_var(--sidebar-border)]" },
      size: { default: "h-8", sm: "h-7 text-xs", lg: "h-12" },
    },
    defaultVariants: { variant: "default", size: "default" },
  },
);

export interface SidebarMenuButtonProps extends ComponentProps<"button">, VariantProps<typeof sidebarMenuButtonVariants> {
  isActive?: boolean;
}

export function SidebarMenuButton({ className, variant, size, isActive = false, type = "button", ...props }: SidebarMenuButtonProps) {
  return (
    <button
      type={type}
      data-slot="sidebar-menu-button"
      data-variant={variant ?? "default"}
      data-size={size ?? "default"}
      data-active={isActive}
      aria-current={isActive ? "page" : undefined}
      className={cn(sidebarMenuButtonVariants({ variant, size }), className)}
      {...props}
    />
  );
}
