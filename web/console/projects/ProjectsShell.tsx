// The signed-in console's frame: the resizable sidebar beside the content card.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { Navigate, Outlet, useNavigate, useParams } from "react-router";
import { usePanelRef } from "react-resizable-panels";

import { useApp, useBackend } from "../../auth/AppProvider.tsx";
import { DesktopHostSurfaceProvider } from "../../api/actions/host-surface.tsx";
import { DesktopAttachmentAdapterProvider } from "../../attachments/attachment-adapter-context.tsx";
import { PendingRouteOpener } from "../../frame/PendingRouteOpener.tsx";
import { ImportSessionLauncher } from "../../import/ImportSessionLauncher.tsx";
import { openPlaceInTab } from "../../frame/tabs/tab-actions.ts";
import { TabShortcuts } from "../../frame/tabs/TabShortcuts.tsx";
import { activeTab, currentPlace, currentUrl } from "../../frame/tabs/tab-model.ts";
import { useShownActiveTab, useTabState, useTabStore } from "../../frame/tabs/use-tabs.ts";
import { Empty, EmptyDescription, EmptyHeader, EmptyTitle, ResizableHandle, ResizablePanel, ResizablePanelGroup, useKeyboardShortcuts } from "../../ui/index.ts";
import { pageStorage } from "./browser-store.ts";
import { SidebarIcon } from "./icons.tsx";
import { PinnedGroup } from "./PinnedGroup.tsx";
import { QuickSearch } from "./QuickSearch.tsx";
import { SessionSidebar } from "./SessionSidebar.tsx";
import { SidebarChrome } from "./SidebarChrome.tsx";
import {
  keyboardWidth,
  railWidth,
  readSidebarCollapsed,
  readSidebarWidth,
  SidebarGeometry,
  storeSidebarCollapsed,
  storeSidebarWidth,
} from "./sidebar-geometry.ts";
import { useProjects, useSessionIdentity } from "./use-sidebar-queries.ts";
import { useSidebarServices } from "./sidebar-services.tsx";
import { errorMessage } from "./use-session-actions.ts";

export const NEW_SESSION_EVENT = "mzx:new-session";

function hasVibrancy(): boolean {
  return document.documentElement.dataset.vibrancy === "macos";
}

function ContentSkeleton() {
  return (
    <div role="status" aria-busy="true" className="flex flex-col gap-3 p-6">
      <span className="sr-only">Loading projects</span>
      <div className="h-4 w-40 animate-pulse rounded bg-muted" />
      <div className="h-40 animate-pulse rounded-lg bg-muted" />
    </div>
  );
}

/** The active tab's id once the location shows that tab's address; until then the last one. */
function useContentKey(): string {
  const tab = useShownActiveTab();
  const key = useRef("");
  if (tab) key.current = tab.id;
  return key.current;
}

export function ProjectsShell() {
  const projects = useProjects();
  const identity = useSessionIdentity();
  const backend = useBackend();
  const services = useSidebarServices();
  const { projectId } = useParams();
  const navigate = useNavigate();
  const tabs = useTabStore();
  const openInTab = useCallback((path: string) => openPlaceInTab(tabs, path), [tabs]);
  const openTab = useCallback((path: string) => void openPlaceInTab(tabs, path), [tabs]);
  const contentKey = useContentKey();

  const storage = pageStorage();
  const vibrancy = useMemo(hasVibrancy, []);
  const rail = railWidth(vibrancy);
  const [initial] = useState(() => ({ width: readSidebarWidth(storage), collapsed: readSidebarCollapsed(storage) }));
  const [collapsed, setCollapsed] = useState(initial.collapsed);
  const [searchOpen, setSearchOpen] = useState(false);
  const panel = usePanelRef();
  const lastWidth = useRef(initial.width);
  const collapsedRef = useRef(initial.collapsed);

  const activeProject = projects.data?.find((project) => project.id === projectId) ?? null;

  const onResize = useCallback(
    (size: { inPixels: number }) => {
      const narrow = size.inPixels < SidebarGeometry.minWidth;
      if (!narrow) lastWidth.current = Math.round(size.inPixels);
      if (narrow === collapsedRef.current) return;
      collapsedRef.current = narrow;
      setCollapsed(narrow);
      storeSidebarCollapsed(storage, narrow);
    },
    [storage],
  );

  const onLayoutChanged = useCallback(
    (_layout: unknown, meta: { isUserInteraction: boolean }) => {
      const size = panel.current?.getSize().inPixels ?? 0;
      if (meta.isUserInteraction && size >= SidebarGeometry.minWidth) storeSidebarWidth(storage, size);
    },
    [panel, storage],
  );

  const toggle = useCallback(() => {
    if (collapsedRef.current) {
      panel.current?.resize(readSidebarWidth(storage));
      storeSidebarCollapsed(storage, false);
    } else {
      panel.current?.collapse();
      storeSidebarCollapsed(storage, true);
    }
  }, [panel, storage]);

  const resizeTo = (width: number) => {
    panel.current?.resize(width);
    lastWidth.current = width;
    storeSidebarWidth(storage, width);
  };

  const onHandleKey = (event: KeyboardEvent) => {
    if (event.key === "Enter") {
      event.preventDefault();
      event.stopPropagation();
      toggle();
      return;
    }
    if (collapsedRef.current) return;
    const width = keyboardWidth(event.key, lastWidth.current);
    if (width === null) return;
    event.preventDefault();
    event.stopPropagation();
    resizeTo(width);
  };

  useKeyboardShortcuts([
    { spec: { code: "KeyB", mod: true, allowWhileTyping: true }, handler: toggle },
    { spec: { code: "KeyK", mod: true, allowWhileTyping: true }, handler: () => setSearchOpen((open) => !open) },
  ]);

  useEffect(() => {
    const onNewSession = () => {
      if (activeProject) void navigate(`/projects/${activeProject.id}`);
    };
    window.addEventListener(NEW_SESSION_EVENT, onNewSession);
    return () => window.removeEventListener(NEW_SESSION_EVENT, onNewSession);
  }, [activeProject, navigate]);

  const session = identity.data;
  let content;
  if (projects.isPending) content = <ContentSkeleton />;
  else if (projects.isError) content = <p className="p-6 text-sm text-destructive">Couldn't reach the control plane: {errorMessage(projects.error)}</p>;
  else content = <Outlet key={contentKey} />;

  return (
    <DesktopHostSurfaceProvider openTab={openTab}>
      <DesktopAttachmentAdapterProvider>
        <div data-slot="projects-shell" className="flex min-h-0 flex-1 flex-col">
          <PendingRouteOpener openInTab={openInTab} />
          <TabShortcuts projects={projects.data} />
          <ResizablePanelGroup orientation="horizontal" onLayoutChanged={onLayoutChanged} className="min-h-0 flex-1">
            <ResizablePanel
              id="sidebar"
              panelRef={panel}
              defaultSize={initial.collapsed ? rail : initial.width}
              minSize={SidebarGeometry.minWidth}
              maxSize={SidebarGeometry.maxWidth}
              collapsible
              collapsedSize={rail}
              groupResizeBehavior="preserve-pixel-size"
              onResize={onResize}
            >
              <SidebarChrome
                collapsed={collapsed}
                vibrancy={vibrancy}
                onToggle={toggle}
                onSearch={() => setSearchOpen(true)}
                projects={projects.data ?? []}
                activeProject={activeProject}
                organizations={session?.organizations ?? []}
                activeOrganizationId={session?.activeOrganizationId ?? ""}
                maySwitch={backend.mode === "remote"}
                user={session?.user ?? null}
                identityLoading={identity.isPending}
              >
                <PinnedGroup projects={projects.data ?? []} projectsLoaded={projects.isSuccess} />
                {activeProject && <SessionSidebar project={activeProject} />}
              </SidebarChrome>
            </ResizablePanel>
            <ResizableHandle
              aria-label="Resize sidebar"
              disabled={collapsed}
              disableDoubleClick
              onDoubleClick={() => {
                if (collapsedRef.current) return;
                panel.current?.resize(SidebarGeometry.defaultWidth);
                storeSidebarWidth(storage, null);
              }}
              onKeyDownCapture={onHandleKey}
              className="w-2 bg-transparent"
            />
            <ResizablePanel id="content" minSize={SidebarGeometry.contentMinWidth}>
              <main data-content-card="" className="mr-2 mb-2 mt-2 flex h-[calc(100%-1rem)] min-h-0 flex-col overflow-hidden rounded-xl bg-background ring-1 ring-border">
                {content}
              </main>
            </ResizablePanel>
          </ResizablePanelGroup>
          <QuickSearch open={searchOpen} onOpenChange={setSearchOpen} projects={projects.data ?? []} />
          <ImportSessionLauncher project={activeProject} />
        </div>
      </DesktopAttachmentAdapterProvider>
    </DesktopHostSurfaceProvider>
  );
}

export function ProjectShell() {
  const projects = useProjects();
  const { projectId } = useParams();
  if (projects.isPending) return null;
  if (projects.data?.some((project) => project.id === projectId)) {
    return (
      <section data-slot="project-shell" data-project-id={projectId} className="flex min-h-0 flex-1 flex-col">
        <Outlet />
      </section>
    );
  }
  return <Navigate to="/projects" replace />;
}

export function ProjectsIndex() {
  const projects = useProjects();
  const { pendingRoute } = useApp();
  const active = activeTab(useTabState());
  // A link about to open, or a tab the router is about to follow, wins over the first project:
  // redirecting there too would overwrite the place the link just opened.
  if (projects.isPending || pendingRoute !== null) return <ContentSkeleton />;
  const listed = projects.data ?? [];
  const activeProjectId = active ? currentPlace(active)?.projectId : undefined;
  if (active && listed.some((project) => project.id === activeProjectId)) return <Navigate to={currentUrl(active)} replace />;
  const first = listed[0];
  if (first) return <Navigate to={`/projects/${first.id}`} replace />;
  return (
    <Empty>
      <EmptyHeader>
        <SidebarIcon name="folder" className="size-6 text-muted-foreground" />
        <EmptyTitle>No projects yet</EmptyTitle>
        <EmptyDescription>Projects are created in the web console. Create one there and it will show up here.</EmptyDescription>
      </EmptyHeader>
    </Empty>
  );
}
