import { Dialog as DialogPrimitive } from "@base-ui/react/dialog";
import { Command as CommandPrimitive, useCommandState } from "cmdk";
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ComponentProps,
  type KeyboardEvent,
  type ReactNode,
  type RefObject,
} from "react";

import { announceDelayMs, commandAnnouncement } from "../lib/command-announcement";
import { cn } from "../lib/cn";
import { chordMatches, keyboardPlatform, parseShortcut, type KeyboardPlatform } from "../lib/hotkeys";
import { CloseIcon, SearchIcon } from "./icons";
import { Kbd } from "./kbd";

export interface CommandPage {
  id: string;
  title: string;
}

interface CommandContextValue {
  pages: CommandPage[];
  page: CommandPage | undefined;
  search: string;
  setSearch: (search: string) => void;
  pushPage: (page: CommandPage) => void;
  popPage: () => void;
  platform: KeyboardPlatform;
  reducedMotion: boolean;
  /** Items with shortcuts, by value, so a key press inside the menu can run them. */
  shortcuts: Map<string, { shortcut: string; run: () => void }>;
  direction: "forward" | "back";
  /** When Enter was last pressed in the menu, and whether the command or control key was held. */
  lastEnter: RefObject<{ at: number; modified: boolean } | null>;
}

const CommandContext = createContext<CommandContextValue | null>(null);

export function useCommand(): CommandContextValue {
  const context = useContext(CommandContext);
  if (!context) throw new Error("<Command> must be used within <Command>.");
  return context;
}

function prefersReducedMotion(): boolean {
  return typeof window !== "undefined" && window.matchMedia?.("(prefers-reduced-motion: reduce)").matches === true;
}

export interface CommandProps extends Omit<ComponentProps<typeof CommandPrimitive>, "onKeyDown"> {
  platform?: KeyboardPlatform;
  /** Called when Escape reaches the root page with an empty search. */
  onEscapeAtRoot?: () => void;
  onKeyDown?: (event: KeyboardEvent<HTMLDivElement>) => void;
}

export function Command({ className, children, platform = keyboardPlatform(), onEscapeAtRoot, onKeyDown, ...props }: CommandProps) {
  const [pages, setPages] = useState<CommandPage[]>([]);
  const [search, setSearch] = useState("");
  const [direction, setDirection] = useState<"forward" | "back">("forward");
  const [value, setValue] = useState("");
  const shortcuts = useRef(new Map<string, { shortcut: string; run: () => void }>()).current;
  const lastEnter = useRef<{ at: number; modified: boolean } | null>(null);

  const pushPage = useCallback((page: CommandPage) => {
    setDirection("forward");
    setPages((current) => [...current, page]);
    setSearch("");
    setValue("");
  }, []);
  const popPage = useCallback(() => {
    setDirection("back");
    setPages((current) => current.slice(0, -1));
    setSearch("");
    setValue("");
  }, []);

  const context = useMemo<CommandContextValue>(
    () => ({
      pages,
      page: pages.at(-1),
      search,
      setSearch,
      pushPage,
      popPage,
      platform,
      reducedMotion: prefersReducedMotion(),
      shortcuts,
      direction,
      lastEnter,
    }),
    [pages, search, pushPage, popPage, platform, shortcuts, direction],
  );

  const handleKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    onKeyDown?.(event);
    if (event.defaultPrevented) return;
    if (event.key === "Enter") {
      lastEnter.current = { at: Date.now(), modified: platform === "mac" ? event.metaKey : event.ctrlKey };
    }
    const inInput = (event.target as Element).matches?.("[data-slot=command-input]");
    if (inInput && event.key === "Escape") {
      if (search !== "") setSearch("");
      else if (pages.length > 0) popPage();
      else {
        onEscapeAtRoot?.();
        return;
      }
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    if (inInput && event.key === "Backspace" && search === "" && pages.length > 0) {
      event.preventDefault();
      popPage();
      return;
    }
    for (const { shortcut, run } of shortcuts.values()) {
      const chords = parseShortcut(shortcut, platform);
      const only = chords.length === 1 ? chords[0] : undefined;
      if (only && chordMatches(only, event.nativeEvent)) {
        event.preventDefault();
        run();
        return;
      }
    }
  };

  return (
    <CommandContext.Provider value={context}>
      <CommandPrimitive
        data-slot="command"
        value={value}
        onValueChange={setValue}
        className={cn("flex size-full flex-col overflow-hidden rounded-xl bg-popover text-popover-foreground", className)}
        onKeyDown={handleKeyDown}
        {...props}
      >
        {children}
        <CommandAnnouncer />
      </CommandPrimitive>
    </CommandContext.Provider>
  );
}

function CommandAnnouncer() {
  const { search, page } = useCommand();
  const count = useCommandState((state) => state.filtered.count);
  const [message, setMessage] = useState("");
  useEffect(() => {
    const timer = setTimeout(() => setMessage(commandAnnouncement(search, count, page?.title)), announceDelayMs);
    return () => clearTimeout(timer);
  }, [search, count, page]);
  return (
    <div data-slot="command-announcer" role="status" aria-live="polite" className="sr-only">
      {message}
    </div>
  );
}

export function CommandInput({ className, placeholder = "Search…", ...props }: Omit<ComponentProps<typeof CommandPrimitive.Input>, "value" | "onValueChange">) {
  const { search, setSearch, page, popPage } = useCommand();
  return (
    <div data-slot="command-input-wrapper" className="flex h-11 items-center gap-2 border-b border-border px-3">
      <SearchIcon className="size-4 shrink-0 text-muted-foreground" />
      {page && (
        <button
          type="button"
          data-slot="command-page-chip"
          aria-label={`Back from ${page.title}`}
          onClick={popPage}
          className="shrink-0 rounded-md bg-secondary px-1.5 py-0.5 text-xs text-secondary-foreground outline-none hover:bg-accent focus-visible:ring-2 focus-visible:ring-focus-ring"
        >
          {page.title}
        </button>
      )}
      <CommandPrimitive.Input
        data-slot="command-input"
        value={search}
        onValueChange={setSearch}
        placeholder={placeholder}
        className={cn("h-full min-w-0 flex-1 bg-transparent text-sm outline-none placeholder:text-muted-foreground", className)}
        {...props}
      />
      {search !== "" && (
        <button
          type="button"
          data-slot="command-clear"
          aria-label="Clear search"
          onClick={() => setSearch("")}
          className="inline-flex size-6 items-center justify-center rounded-md text-muted-foreground outline-none hover:bg-accent focus-visible:ring-2 focus-visible:ring-focus-ring"
        >
          <CloseIcon className="size-3.5" />
        </button>
      )}
    </div>
  );
}

export function CommandList({ className, style, ...props }: ComponentProps<typeof CommandPrimitive.List>) {
  const { pages, direction, reducedMotion } = useCommand();
  return (
    <CommandPrimitive.List
      key={pages.length}
      data-slot="command-list"
      data-direction={direction}
      className={cn(
        "max-h-[min(24rem,45vh)] scroll-py-1 overflow-x-hidden overflow-y-auto p-1 transition-[height] duration-200 ease-out-quint",
        reducedMotion ? "animate-[empty-in_180ms_ease-out_both]" : direction === "forward" ? "animate-[command-in-forward_180ms_var(--ease-out-quint)_both]" : "animate-[command-in-back_180ms_var(--ease-out-quint)_both]",
        className,
      )}
      style={style}
      {...props}
    />
  );
}

export function CommandEmpty({ className, children = "No results", ...props }: ComponentProps<typeof CommandPrimitive.Empty>) {
  return (
    <CommandPrimitive.Empty data-slot="command-empty" className={cn("py-6 text-center text-sm text-muted-foreground", className)} {...props}>
      {children}
    </CommandPrimitive.Empty>
  );
}

export function CommandGroup({ className, ...props }: ComponentProps<typeof CommandPrimitive.Group>) {
  return (
    <CommandPrimitive.Group
      data-slot="command-group"
      className={cn("overflow-hidden p-1 text-foreground [&_[cmdk-group-heading]]:px-2 [&_[cmdk-group-heading]]:py-1.5 [&_[cmdk-group-heading]]:text-xs [&_[cmdk-group-heading]]:font-medium [&_[cmdk-group-heading]]:text-muted-foreground", className)}
      {...props}
    />
  );
}

export function CommandSeparator({ className, alwaysRender = false, ...props }: ComponentProps<"div"> & { alwaysRender?: boolean }) {
  // A plain rule rather than role "separator", which a listbox may not contain; hidden while
  // searching, like the groups' own boundaries.
  const searching = useCommandState((state) => state.search !== "");
  if (searching && !alwaysRender) return null;
  return <div data-slot="command-separator" role="none" className={cn("-mx-1 h-(--hairline) bg-border", className)} {...props} />;
}

export const confirmFlashMs = 60;
export const runAfterMs = 120;
export const enterWindowMs = 100;

export interface CommandItemProps extends Omit<ComponentProps<typeof CommandPrimitive.Item>, "onSelect"> {
  onSelect?: () => void;
  /** Choosing the item opens this page. */
  page?: CommandPage;
  /** Choosing the item follows this link. */
  href?: string;
  shortcut?: string;
  /** Run at once, without the confirmation flash. */
  noConfirm?: boolean;
  openLink?: (href: string, newContext: boolean) => void;
}

function defaultOpenLink(href: string, newContext: boolean) {
  if (newContext) window.open(href, "_blank", "noopener,noreferrer");
  else window.location.assign(href);
}

export function CommandItem({
  className,
  onSelect,
  page,
  href,
  shortcut,
  noConfirm,
  openLink = defaultOpenLink,
  children,
  value,
  ...props
}: CommandItemProps) {
  const { pushPage, shortcuts, reducedMotion, lastEnter } = useCommand();
  const [flashing, setFlashing] = useState(false);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);

  const run = useCallback(() => {
    if (page) pushPage(page);
    if (href) {
      const key = lastEnter.current;
      const byEnter = key !== null && Date.now() - key.at <= enterWindowMs;
      if (byEnter) openLink(href, key.modified);
    }
    onSelect?.();
  }, [page, href, onSelect, pushPage, openLink]);

  const choose = useCallback(() => {
    if (noConfirm || reducedMotion) {
      run();
      return;
    }
    setFlashing(true);
    timers.current.push(setTimeout(() => setFlashing(false), confirmFlashMs));
    timers.current.push(setTimeout(run, runAfterMs));
  }, [noConfirm, reducedMotion, run]);

  const id = value ?? (typeof children === "string" ? children : undefined);
  useEffect(() => {
    if (!shortcut || !id) return;
    shortcuts.set(id, { shortcut, run: choose });
    return () => {
      shortcuts.delete(id);
    };
  }, [shortcut, id, choose, shortcuts]);

  return (
    <CommandPrimitive.Item
      data-slot="command-item"
      data-flash={flashing || undefined}
      value={value}
      onSelect={choose}
      className={cn(
        "relative flex cursor-default items-center gap-2 rounded-md px-2 py-1.5 text-sm outline-none select-none data-[disabled=true]:pointer-events-none data-[disabled=true]:opacity-50 data-[selected=true]:bg-popup-highlight data-[flash]:bg-accent [&_svg]:size-4 [&_svg]:shrink-0",
        className,
      )}
      {...props}
    >
      {children}
      {shortcut && <CommandShortcut shortcut={shortcut} />}
    </CommandPrimitive.Item>
  );
}

export function CommandShortcut({ className, shortcut, children, ...props }: ComponentProps<"span"> & { shortcut?: string }) {
  const { platform } = useCommand();
  return (
    <span data-slot="command-shortcut" className={cn("ml-auto inline-flex gap-1 text-xs text-muted-foreground", className)} {...props}>
      {shortcut
        ? shortcut.split(/\s+/).map((chord) => <Kbd key={chord} keys={chord} platform={platform} variant="flat" size="sm" />)
        : children}
    </span>
  );
}

export function CommandFooter({ className, ...props }: ComponentProps<"div">) {
  const { page } = useCommand();
  const hint = (key: string, label: string) => (
    <span className="inline-flex items-center gap-1.5">
      <Kbd variant="flat" size="sm">{key}</Kbd>
      <span>{label}</span>
    </span>
  );
  return (
    <div
      data-slot="command-footer"
      className={cn("flex h-9 items-center gap-4 border-t border-border px-3 text-xs text-muted-foreground", className)}
      {...props}
    >
      <span className="inline-flex items-center gap-1.5">
        <Kbd variant="flat" size="sm">↑</Kbd>
        <Kbd variant="flat" size="sm">↓</Kbd>
        <span>Navigate</span>
      </span>
      {hint("↵", "Open")}
      {page && hint("⌫", "Back")}
      {hint("esc", page ? "Back" : "Close")}
    </div>
  );
}

export interface CommandDialogProps extends Omit<ComponentProps<typeof DialogPrimitive.Root>, "children"> {
  children: ReactNode;
  showCloseButton?: boolean;
  className?: string;
  platform?: KeyboardPlatform;
}

export function CommandDialog({ children, showCloseButton = false, className, platform, onOpenChange, ...props }: CommandDialogProps) {
  // The command menu decides what Escape does (clear, back, or close at the root page).
  const actions = useRef<DialogPrimitive.Root.Actions | null>(null);
  return (
    <DialogPrimitive.Root
      {...props}
      actionsRef={actions}
      onOpenChange={(open, details) => {
        if (!open && details.reason === "escape-key") {
          details.cancel();
          return;
        }
        onOpenChange?.(open, details);
      }}
    >
      <DialogPrimitive.Portal>
        <DialogPrimitive.Backdrop data-slot="command-dialog-overlay" className="fixed inset-0 z-50 bg-black/40 transition-opacity duration-150 data-[ending-style]:opacity-0 data-[starting-style]:opacity-0" />
        <DialogPrimitive.Popup
          data-slot="command-dialog"
          className={cn(
            "fixed top-[15vh] left-1/2 z-50 w-[calc(100vw-2rem)] max-w-xl -translate-x-1/2 overflow-hidden rounded-xl border border-border bg-popover shadow-2xl outline-none transition-[opacity,transform] duration-150 data-[ending-style]:scale-98 data-[ending-style]:opacity-0 data-[starting-style]:scale-98 data-[starting-style]:opacity-0",
            className,
          )}
        >
          <DialogPrimitive.Title className="sr-only">Command menu</DialogPrimitive.Title>
          <DialogPrimitive.Description className="sr-only">Search for a command to run.</DialogPrimitive.Description>
          <Command platform={platform} onEscapeAtRoot={() => actions.current?.close()}>
            {children}
          </Command>
          {showCloseButton && (
            <DialogPrimitive.Close data-slot="command-dialog-close" aria-label="Close" className="absolute top-3 right-3 inline-flex size-6 items-center justify-center rounded-md text-muted-foreground hover:bg-accent">
              <CloseIcon className="size-3.5" />
            </DialogPrimitive.Close>
          )}
        </DialogPrimitive.Popup>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}
