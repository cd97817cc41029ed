// The sidebar's fixed parts around the session list: the rail when collapsed, and the expanded
// column with the selector, search, entries and account menu.
import type { ReactNode } from "react";
import { useLocation, NavLink } from "react-router";

import type { OrganizationModel, ProjectModel, UserModel } from "../../api/models/page-records.ts";
import { windowDragRegion } from "../../frame/shell-bridge.ts";
import { requestSessionImport } from "../../import/session-import-event.ts";
import { SearchIcon } from "../../ui/components/icons.tsx";
import { Button, cn, formatShortcut, Kbd, keyboardPlatform, Tooltip, TooltipContent, TooltipTrigger } from "../../ui/index.ts";
import { AccountMenu } from "./AccountMenu.tsx";
import { SidebarIcon, type SidebarIconName } from "./icons.tsx";
import { OrgProjectSwitcher } from "./OrgProjectSwitcher.tsx";

/** "Meta+B Control+B": the shortcut as assistive technology announces it. */
export function announcedShortcut(key: string): string {
  const last = key.toUpperCase();
  return `Meta+${last} Control+${last}`;
}

export interface SidebarChromeProps {
  readonly collapsed: boolean;
  readonly vibrancy: boolean;
  readonly onToggle: () => void;
  readonly onSearch: () => void;
  readonly projects: readonly ProjectModel[];
  readonly activeProject: ProjectModel | null;
  readonly organizations: readonly OrganizationModel[];
  readonly activeOrganizationId: string;
  readonly maySwitch: boolean;
  readonly user: UserModel | null;
  readonly identityLoading: boolean;
  /** The pinned group and the session list. */
  readonly children?: ReactNode;
}

function RailButton({ label, icon, shortcut, disabled, onClick, to }: { label: string; icon: SidebarIconName | "search"; shortcut?: string; disabled?: boolean; onClick?: () => void; to?: string }) {
  const glyph = icon === "search" ? <SearchIcon className="size-4" /> : <SidebarIcon name={icon} className="size-4" />;
  const common = {
    "aria-label": label,
    ...(shortcut ? { "aria-keyshortcuts": announcedShortcut(shortcut) } : {}),
  };
  return (
    <Tooltip>
      <TooltipTrigger
        render={
          to && !disabled ? (
            <NavLink to={to} {...common} className="inline-flex size-8 items-center justify-center rounded-md hover:bg-accent" />
          ) : (
            <Button variant="ghost" size="icon-sm" disabled={disabled} onClick={onClick} {...common} />
          )
        }
      >
        {glyph}
      </TooltipTrigger>
      <TooltipContent side="right">{label}</TooltipContent>
    </Tooltip>
  );
}

export function SidebarChrome(props: SidebarChromeProps) {
  const { collapsed, vibrancy, onToggle, onSearch, activeProject } = props;
  const location = useLocation();
  const launchPath = activeProject ? `/projects/${activeProject.id}` : null;

  if (collapsed) {
    return (
      <nav {...windowDragRegion} data-sidebar-rail="" aria-label="Sidebar" className="flex h-full flex-col items-center gap-1 py-2">
        {vibrancy && <div className="h-8 shrink-0" />}
        <RailButton label="Expand sidebar" icon="panel" shortcut="B" onClick={onToggle} />
        <RailButton label="Search" icon="search" shortcut="K" onClick={onSearch} />
        <RailButton label="New session" icon="plus" shortcut="N" disabled={!launchPath} {...(launchPath ? { to: launchPath } : {})} />
        <RailButton label="Import session" icon="upload" disabled={!activeProject} onClick={requestSessionImport} />
      </nav>
    );
  }

  return (
    <nav data-sidebar-expanded="" aria-label="Sidebar" className="flex h-full min-h-0 flex-col gap-1 p-2">
      <div {...windowDragRegion} className={cn("flex h-8 shrink-0 items-center gap-0.5", vibrancy && "pl-16")}>
        <RailButton label="Collapse sidebar" icon="panel" shortcut="B" onClick={onToggle} />
        <RailButton label="Back" icon="back" disabled />
        <RailButton label="Forward" icon="forward" disabled />
      </div>
      <OrgProjectSwitcher
        projects={props.projects}
        activeProject={activeProject}
        organizations={props.organizations}
        activeOrganizationId={props.activeOrganizationId}
        maySwitch={props.maySwitch}
      />
      <Button variant="outline" size="sm" className="justify-start gap-2" onClick={onSearch} aria-keyshortcuts={announcedShortcut("K")}>
        <SearchIcon className="size-4" />
        <span className="flex-1 text-left">Search</span>
        <Kbd>{formatShortcut("mod+k", keyboardPlatform())}</Kbd>
      </Button>
      <ul className="flex flex-col gap-0.5">
        <li>
          {launchPath ? (
            <NavLink
              to={launchPath}
              end
              aria-keyshortcuts={announcedShortcut("N")}
              className={({ isActive }) => cn("flex items-center gap-2 rounded-md px-2 py-1.5 text-sm hover:bg-accent", isActive && location.pathname === launchPath && "bg-accent font-medium")}
            >
              <SidebarIcon name="plus" className="size-4" />
              <span className="flex-1">New session</span>
              <Kbd>{formatShortcut("mod+n", keyboardPlatform())}</Kbd>
            </NavLink>
          ) : (
            <span aria-disabled="true" className="flex items-center gap-2 px-2 py-1.5 text-sm text-muted-foreground opacity-50">
              <SidebarIcon name="plus" className="size-4" />
              New session
            </span>
          )}
        </li>
        <li>
          <button type="button" disabled={!activeProject} onClick={requestSessionImport} className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-sm hover:bg-accent disabled:opacity-50">
            <SidebarIcon name="upload" className="size-4" />
            Import session
          </button>
        </li>
      </ul>
      <div data-sidebar-scroll="" className="min-h-0 flex-1 overflow-y-auto">
        {props.children}
      </div>
      <footer className="shrink-0 border-t border-border pt-1">
        {props.identityLoading ? (
          <div role="status" aria-busy="true" className="h-11 animate-pulse rounded-md bg-muted" />
        ) : (
          <AccountMenu user={props.user} organization={props.organizations.find((organization) => organization.id === props.activeOrganizationId) ?? null} />
        )}
      </footer>
    </nav>
  );
}
