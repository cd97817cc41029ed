import { hashKey, useQueryClient } from "@tanstack/react-query";
import { IconCircleCheck, IconCircleX, IconMessage, IconPlayerPause, IconPlayerStop, IconPlus, IconSquarePlus } from "@tabler/icons-react";
import { useCallback, useEffect, useLayoutEffect, useRef, useSyncExternalStore, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";

import { QueryKeys } from "../../api/facade/query-keys.ts";
import type { RunModel } from "../../api/models/page-records.ts";
import { KbdGroup, Spinner, Tooltip, TooltipContent, TooltipTrigger, cn } from "../../ui/index.ts";
import { CloseIcon } from "../../ui/components/icons.tsx";
import { windowDragRegion } from "../shell-bridge.ts";
import { pageTitle } from "./page-title.ts";
import { openNewTab, type ProjectList } from "./tab-actions.ts";
import { currentProjectId, shortcutText, tabShortcut } from "./tab-commands.ts";
import { currentPlace, type Tab } from "./tab-model.ts";
import type { TabStore } from "./tab-store.ts";
import { useTabState, useTabStore } from "./use-tabs.ts";
import "./window-tabs.css";

const NEW_TAB_KEYS = shortcutText(tabShortcut("new"));
const CLOSE_TAB_KEYS = shortcutText(tabShortcut("close"));
const WORKING = new Set(["queued", "provisioning", "running", "pausing", "cancelling"]);

const iconClass = "size-3.5 shrink-0";

function ShortcutTip({ label, keys }: { label: string; keys: string }) {
  return (
    <TooltipContent>
      <span className="flex items-center gap-2">
        {label} <KbdGroup shortcut={keys} size="sm" />
      </span>
    </TooltipContent>
  );
}

function SessionGlyph({ run }: { run: RunModel | null | undefined }) {
  if (!run) return <IconMessage aria-hidden="true" className={cn(iconClass, "text-muted-foreground")} />;
  if (WORKING.has(run.status)) return <Spinner size="sm" label="Working" className="text-info" />;
  if (run.status === "failed") return <IconCircleX aria-hidden="true" className={cn(iconClass, "text-destructive")} />;
  if (run.status === "cancelled") return <IconPlayerStop aria-hidden="true" className={cn(iconClass, "text-muted-foreground")} />;
  if (run.status === "paused") return <IconPlayerPause aria-hidden="true" className={cn(iconClass, "text-muted-foreground")} />;
  return <IconCircleCheck aria-hidden="true" className={cn(iconClass, "text-muted-foreground")} />;
}

interface WindowTabProps {
  readonly tab: Tab;
  readonly active: boolean;
  readonly focusable: boolean;
  readonly accessory: ReactNode;
  readonly onActivate: () => void;
  readonly onClose: () => void;
  readonly onKeyDown: (event: KeyboardEvent<HTMLButtonElement>) => void;
}

/**
 * The run as the run freshness (and the run's page) loaded it, read from the cache without
 * observing the query: an observer's options become the query's, and one without a query
 * function would leave every later refetch of the run (an invalidation) failing.
 */
function useCachedRun(sessionId: string): RunModel | null | undefined {
  const queryClient = useQueryClient();
  const hash = hashKey(QueryKeys.run(sessionId));
  const subscribe = useCallback(
    (changed: () => void) =>
      queryClient.getQueryCache().subscribe((event) => {
        if (event.query.queryHash === hash) changed();
      }),
    [queryClient, hash],
  );
  const read = () => queryClient.getQueryData<RunModel | null>(QueryKeys.run(sessionId));
  return useSyncExternalStore(subscribe, read, read);
}

function WindowTab({ tab, active, focusable, accessory, onActivate, onClose, onKeyDown }: WindowTabProps) {
  const place = currentPlace(tab);
  const sessionId = place?.kind === "session" ? place.sessionId : "";
  const run = useCachedRun(sessionId);
  const shownTitle = useSyncExternalStore(pageTitle.subscribe, pageTitle.get, () => null);
  const title =
    place?.kind !== "session"
      ? "New session"
      : (active && shownTitle) || (run && (run.sessionTitle.trim() || run.objective.trim())) || "Session";
  const self = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (active) self.current?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [active]);

  const onMouseDown = (event: MouseEvent) => {
    if (event.button === 1) event.preventDefault();
  };
  const onAuxClick = (event: MouseEvent) => {
    if (event.button !== 1) return;
    event.preventDefault();
    onClose();
  };

  return (
    <div
      ref={self}
      data-slot="window-tab"
      data-active={active ? "" : undefined}
      className={cn(
        "group relative flex h-8 w-[220px] shrink items-center gap-1.5 rounded-md px-2 text-sm",
        active ? "min-w-[160px] bg-accent text-accent-foreground" : "min-w-[120px] text-muted-foreground hover:bg-accent/50",
      )}
    >
      <Tooltip>
        <TooltipTrigger
          render={
            <button
              type="button"
              role="tab"
              aria-selected={active}
              tabIndex={focusable ? 0 : -1}
              data-slot="window-tab-button"
              data-tab-id={tab.id}
              className="flex min-w-0 flex-1 items-center gap-1.5 self-stretch text-left outline-none focus-visible:ring-[3px] focus-visible:ring-focus-ring rounded-sm"
              onClick={onActivate}
              onMouseDown={onMouseDown}
              onAuxClick={onAuxClick}
              onKeyDown={onKeyDown}
            />
          }
        >
          {place?.kind === "session" ? (
            <SessionGlyph run={run} />
          ) : (
            <IconSquarePlus aria-hidden="true" className={cn(iconClass, "text-muted-foreground")} />
          )}
          <span data-slot="window-tab-title" className="truncate">
            {title}
          </span>
        </TooltipTrigger>
        <TooltipContent>{title}</TooltipContent>
      </Tooltip>
      {active && accessory}
      <Tooltip>
        <TooltipTrigger
          render={
            <button
              type="button"
              data-slot="window-tab-close"
              aria-label={`Close ${title}`}
              aria-keyshortcuts="Meta+W Control+W"
              tabIndex={-1}
              className={cn(
                "inline-flex size-5 shrink-0 items-center justify-center rounded-sm text-muted-foreground outline-none hover:bg-accent hover:text-accent-foreground focus-visible:opacity-100 focus-visible:ring-[3px] focus-visible:ring-focus-ring",
                !active && "pointer-fine:opacity-0 pointer-fine:group-hover:opacity-100 pointer-fine:group-focus-within:opacity-100",
              )}
              onClick={onClose}
            />
          }
        >
          <CloseIcon className="size-3" />
        </TooltipTrigger>
        <ShortcutTip label="Close tab" keys={CLOSE_TAB_KEYS} />
      </Tooltip>
    </div>
  );
}

// A close asked for the focus to follow; kept per store because the page that shows the new
// active tab brings its own strip.
const focusAfterClose = new WeakSet<TabStore>();

export interface WindowTabStripProps {
  /** Shown inside the active tab. */
  readonly accessory?: ReactNode;
  /** Whether the page shows the active tab yet; the focus moves only once it does. */
  readonly settled?: boolean;
  /** The project list once loaded: the fallback of closing and the new tab's project. */
  readonly projects?: ProjectList;
}

/** The console header's tabs. */
export function WindowTabStrip({ accessory, projects, settled = true }: WindowTabStripProps) {
  const store = useTabStore();
  const state = useTabState();
  const queryClient = useQueryClient();
  const strip = useRef<HTMLDivElement>(null);
  const currentProject = currentProjectId(state, projects);
  const focusableId = state.tabs.some((tab) => tab.id === state.activeId) ? state.activeId : state.tabs[0]?.id;

  useLayoutEffect(() => {
    if (!settled || !focusAfterClose.has(store)) return;
    focusAfterClose.delete(store);
    const root = strip.current;
    const target =
      root?.querySelector<HTMLElement>(`[data-slot=window-tab-button][data-tab-id="${CSS.escape(state.activeId)}"]`) ??
      root?.querySelector<HTMLElement>("[data-slot=window-tab-new]");
    target?.focus();
  }, [state, settled, store]);

  const closeTab = (id: string) => {
    const focused = document.activeElement;
    if (focused === null || focused === document.body || strip.current?.contains(focused) === true) focusAfterClose.add(store);
    else focusAfterClose.delete(store);
    store.close(id, currentProject);
  };

  const buttons = () => [...(strip.current?.querySelectorAll<HTMLElement>("[data-slot=window-tab-button]") ?? [])];
  const onTabKeyDown = (tab: Tab) => (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const all = buttons();
    const at = all.indexOf(event.currentTarget);
    const moveTo = (index: number) => {
      event.preventDefault();
      all[(index + all.length) % all.length]?.focus();
    };
    if (event.key === "ArrowLeft") moveTo(at - 1);
    else if (event.key === "ArrowRight") moveTo(at + 1);
    else if (event.key === "Home") moveTo(0);
    else if (event.key === "End") moveTo(all.length - 1);
    else if (event.key === "Delete" || event.key === "Backspace") {
      event.preventDefault();
      closeTab(tab.id);
    }
  };

  return (
    <div ref={strip} {...windowDragRegion} data-slot="window-tabs" className="flex min-w-0 flex-1 items-center gap-1">
      <div
        role="tablist"
        aria-label="Open tabs"
        aria-orientation="horizontal"
        data-slot="window-tab-list"
        className="flex min-w-0 items-center gap-1 overflow-x-auto px-1"
      >
        {state.tabs.map((tab) => (
          <WindowTab
            key={tab.id}
            tab={tab}
            active={tab.id === state.activeId}
            focusable={tab.id === focusableId}
            accessory={accessory}
            onActivate={() => store.activate(tab.id)}
            onClose={() => closeTab(tab.id)}
            onKeyDown={onTabKeyDown(tab)}
          />
        ))}
      </div>
      <Tooltip>
        <TooltipTrigger
          render={
            <button
              type="button"
              data-slot="window-tab-new"
              aria-label="New tab"
              aria-keyshortcuts="Meta+T Control+T"
              disabled={currentProject === undefined}
              className="inline-flex size-7 shrink-0 items-center justify-center rounded-md text-muted-foreground outline-none hover:bg-accent hover:text-accent-foreground disabled:pointer-events-none disabled:opacity-50 focus-visible:ring-[3px] focus-visible:ring-focus-ring"
              onClick={() => openNewTab(store, queryClient, projects)}
            />
          }
        >
          <IconPlus aria-hidden="true" className="size-4" />
        </TooltipTrigger>
        <ShortcutTip label="New tab" keys={NEW_TAB_KEYS} />
      </Tooltip>
    </div>
  );
}
