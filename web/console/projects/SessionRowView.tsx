// One session row: a link to the run with its status line, fork badge and menu.
import { useState, type ComponentType, type MouseEvent, type ReactNode } from "react";
import { NavLink } from "react-router";

import type { RunFolderModel } from "../../api/models/page-records.ts";
import {
  cn,
  ContextMenu,
  ContextMenuContent,
  ContextMenuItem,
  ContextMenuRadioGroup,
  ContextMenuRadioItem,
  ContextMenuSeparator,
  ContextMenuSub,
  ContextMenuSubContent,
  ContextMenuSubTrigger,
  ContextMenuTrigger,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuSeparator,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
  keyboardPlatform,
  Spinner,
} from "../../ui/index.ts";
import { SidebarIcon, type SidebarIconName } from "./icons.tsx";
import { relativeTime, rowTooltip, sessionPath, statusLine, TONE_CLASSES, type SessionRow, type StatusIcon } from "./session-row.ts";

export const ARCHIVE_WHILE_WORKING = "The agent is working. Open the session to stop its turn and archive it.";
export const ARCHIVE_HINT = "Hide this session from your lists. Nothing is deleted.";

const STATUS_ICONS: Readonly<Record<Exclude<StatusIcon, "spinner">, SidebarIconName>> = {
  waiting: "waiting",
  still: "still",
  "pull-request": "pullRequest",
  failed: "failed",
  stopped: "stopped",
  paused: "paused",
  done: "done",
};

export function StatusGlyph({ icon, className }: { icon: StatusIcon; className?: string }) {
  if (icon === "spinner") return <Spinner className={cn("size-3", className)} />;
  return <SidebarIcon name={STATUS_ICONS[icon]} className={cn("size-3", className)} />;
}

/** What the folder part of the menu knows. */
export type FolderChoices =
  | { readonly state: "unavailable" }
  | { readonly state: "loading" }
  | { readonly state: "failed" }
  | { readonly state: "ready"; readonly folders: readonly RunFolderModel[] };

export interface RowMenuActions {
  readonly pinned: boolean;
  readonly openInNewTab: () => void;
  readonly setPinned: (pinned: boolean) => void;
  /** Absent in the pinned group. */
  readonly folders?: FolderChoices;
  readonly moveToFolder?: (folderId: string) => void;
  readonly newFolder?: () => void;
  readonly archive?: () => void;
  readonly unarchive?: () => void;
}

interface MenuParts {
  readonly Item: ComponentType<{ onClick?: () => void; disabled?: boolean; title?: string; children: ReactNode }>;
  readonly Separator: ComponentType;
  readonly Sub: ComponentType<{ children: ReactNode }>;
  readonly SubTrigger: ComponentType<{ children: ReactNode; disabled?: boolean }>;
  readonly SubContent: ComponentType<{ children: ReactNode }>;
  readonly RadioGroup: ComponentType<{ value: string; onValueChange: (value: string) => void; children: ReactNode }>;
  readonly RadioItem: ComponentType<{ value: string; children: ReactNode }>;
}

const dropdownParts: MenuParts = {
  Item: DropdownMenuItem,
  Separator: DropdownMenuSeparator,
  Sub: DropdownMenuSub,
  SubTrigger: DropdownMenuSubTrigger,
  SubContent: DropdownMenuSubContent,
  RadioGroup: ({ value, onValueChange, children }) => (
    <DropdownMenuRadioGroup value={value} onValueChange={(next) => onValueChange(String(next))}>
      {children}
    </DropdownMenuRadioGroup>
  ),
  RadioItem: ({ value, children }) => (
    <DropdownMenuRadioItem value={value} closeOnClick>
      {children}
    </DropdownMenuRadioItem>
  ),
};

const contextParts: MenuParts = {
  Item: ContextMenuItem,
  Separator: ContextMenuSeparator,
  Sub: ContextMenuSub,
  SubTrigger: ContextMenuSubTrigger,
  SubContent: ContextMenuSubContent,
  RadioGroup: ({ value, onValueChange, children }) => (
    <ContextMenuRadioGroup value={value} onValueChange={(next) => onValueChange(String(next))}>
      {children}
    </ContextMenuRadioGroup>
  ),
  RadioItem: ({ value, children }) => (
    <ContextMenuRadioItem value={value} closeOnClick>
      {children}
    </ContextMenuRadioItem>
  ),
};

function RowMenuItems({ parts, row, actions }: { parts: MenuParts; row: SessionRow; actions: RowMenuActions }) {
  const { Item, Separator, Sub, SubTrigger, SubContent, RadioGroup, RadioItem } = parts;
  const folders = actions.folders;
  return (
    <>
      <Item onClick={actions.openInNewTab}>Open in new tab</Item>
      {!row.archived && <Item onClick={() => actions.setPinned(!actions.pinned)}>{actions.pinned ? "Unpin" : "Pin"}</Item>}
      {!row.archived && folders && folders.state !== "unavailable" && (
        <Sub>
          <SubTrigger>Move to folder</SubTrigger>
          <SubContent>
            {folders.state === "loading" && <Item disabled>Loading folders…</Item>}
            {folders.state === "failed" && <Item disabled>Folders didn't load</Item>}
            {folders.state === "ready" && (
              <>
                <RadioGroup value={row.folderId} onValueChange={(folderId) => folderId !== row.folderId && actions.moveToFolder?.(folderId)}>
                  {folders.folders.map((folder) => (
                    <RadioItem key={folder.id} value={folder.id}>
                      {folder.name}
                    </RadioItem>
                  ))}
                </RadioGroup>
                {folders.folders.length > 0 && <Separator />}
                <Item onClick={actions.newFolder}>New folder…</Item>
                {row.folderId !== "" && <Item onClick={() => actions.moveToFolder?.("")}>Remove from folder</Item>}
              </>
            )}
          </SubContent>
        </Sub>
      )}
      {row.archived && actions.unarchive && (
        <>
          <Separator />
          <Item onClick={actions.unarchive}>Unarchive</Item>
        </>
      )}
      {!row.archived && actions.archive && (
        <>
          <Separator />
          <Item onClick={actions.archive} disabled={row.working} title={row.working ? ARCHIVE_WHILE_WORKING : ARCHIVE_HINT}>
            Archive
          </Item>
        </>
      )}
    </>
  );
}

export interface SessionRowViewProps {
  readonly row: SessionRow;
  readonly actions: RowMenuActions;
  readonly badge?: string | null;
  readonly nested?: boolean;
  readonly now: number;
}

function opensInBackground(event: MouseEvent): boolean {
  if (event.button === 1) return true;
  return keyboardPlatform() === "mac" ? event.metaKey : event.ctrlKey;
}

export function SessionRowView({ row, actions, badge, nested = false, now }: SessionRowViewProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const line = statusLine(row);
  const path = sessionPath(row.projectId, row.runId);
  const since = row.waiting?.since ?? row.updatedAt;
  const openInBackground = (event: MouseEvent) => {
    if (!opensInBackground(event)) return;
    event.preventDefault();
    actions.openInNewTab();
  };
  return (
    <ContextMenu>
      <ContextMenuTrigger
        render={<li />}
        data-session-row={row.runId}
        data-menu-open={menuOpen || undefined}
        className={cn("group/row relative list-none", nested && "pl-4")}
      >
        <NavLink
          to={path}
          title={rowTooltip(row.title)}
          onClick={openInBackground}
          onAuxClick={openInBackground}
          onMouseDown={(event) => event.button === 1 && event.preventDefault()}
          className={({ isActive }) =>
            cn(
              "flex min-w-0 flex-col gap-0.5 rounded-md px-2 py-1.5 pr-8 text-sm outline-none hover:bg-accent focus-visible:ring-2 focus-visible:ring-focus-ring",
              isActive && "bg-accent",
            )
          }
        >
          <span className={cn("truncate", row.group === "needs_you" && "font-semibold")}>{row.title}</span>
          <span className={cn("flex items-center gap-1 text-xs", TONE_CLASSES[line.tone])}>
            <StatusGlyph icon={line.icon} />
            <span>
              {line.label} · {relativeTime(since, now)}
            </span>
          </span>
        </NavLink>
        {badge && (
          <span
            data-fork-badge=""
            aria-label={badge}
            className="pointer-events-none absolute top-2 right-2 rounded-full bg-muted px-1.5 text-[0.625rem] text-muted-foreground group-focus-within/row:hidden group-hover/row:hidden group-data-[menu-open]/row:hidden"
          >
            {badge.split(" ")[0]}
          </span>
        )}
        <DropdownMenu open={menuOpen} onOpenChange={setMenuOpen}>
          <DropdownMenuTrigger
            aria-label={`Options for ${row.title}`}
            className="absolute top-1.5 right-1 hidden size-6 items-center justify-center rounded-md text-muted-foreground outline-none group-focus-within/row:inline-flex group-hover/row:inline-flex hover:bg-background focus-visible:ring-2 focus-visible:ring-focus-ring data-[popup-open]:inline-flex"
          >
            <SidebarIcon name="more" className="size-4" />
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end" className="min-w-48">
            <RowMenuItems parts={dropdownParts} row={row} actions={actions} />
          </DropdownMenuContent>
        </DropdownMenu>
      </ContextMenuTrigger>
      <ContextMenuContent className="min-w-48">
        <RowMenuItems parts={contextParts} row={row} actions={actions} />
      </ContextMenuContent>
    </ContextMenu>
  );
}
