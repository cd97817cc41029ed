// The active project's session list: the view menu, groups or folders of fork trees, and the
// archived section.
import { useInfiniteQuery, useQuery } from "@tanstack/react-query";
import { useMemo, useState } from "react";

import { useBackend } from "../../auth/AppProvider.tsx";
import type { ProjectModel, RunFolderModel } from "../../api/models/page-records.ts";
import {
  Button,
  cn,
  Collapsible,
  CollapsibleContent,
  CollapsibleTrigger,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
} from "../../ui/index.ts";
import { DeleteFolderDialog, FolderNameDialog } from "./FolderDialogs.tsx";
import { FOLDER_EMOJI_CHOICES, folderNameWithEmoji, splitFolderName } from "./folder-names.ts";
import { SidebarIcon } from "./icons.tsx";
import { buildSessionList, EMPTY_TEXTS, forkBadge, nestForks, type ListSection, type SessionTree } from "./session-list.ts";
import { toSessionRow, type SessionRow } from "./session-row.ts";
import { DEFAULT_VIEW_PREFS } from "./session-view-prefs.ts";
import { SessionRowView, type FolderChoices } from "./SessionRowView.tsx";
import { projectRef, SidebarKeys, useProjectRuns, useSessionIdentity, useStoredValue } from "./use-sidebar-queries.ts";
import { scopeStore, viewPrefsStore } from "./sidebar-stores.ts";
import { errorMessage, useActivePins, useArchiveActions, useFolderActions, useRowBasics } from "./use-session-actions.ts";
import { ViewMenu } from "./ViewMenu.tsx";

const ARCHIVED_PAGE_SIZE = 50;

function Skeleton() {
  return (
    <div role="status" aria-busy="true" className="flex flex-col gap-2 px-2 py-1">
      <span className="sr-only">Loading sessions</span>
      <div className="h-8 animate-pulse rounded bg-muted" />
      <div className="h-8 animate-pulse rounded bg-muted" />
    </div>
  );
}

/** Which row-menu operations apply: the shell's sidebar passes these to each tree. */
interface RowContext {
  readonly project: ProjectModel;
  readonly folders: FolderChoices;
  readonly pinned: ReadonlySet<string>;
  readonly now: number;
  readonly onMove: (row: SessionRow, folderId: string) => void;
  readonly onNewFolderFor: (row: SessionRow) => void;
}

function TreeRows({ trees, context }: { trees: readonly SessionTree[]; context: RowContext }) {
  const { openInNewTab, setPinned } = useRowBasics();
  const { archive, unarchive } = useArchiveActions(context.project);
  const rowView = (row: SessionRow, badge: string | null, nested: boolean) => (
    <SessionRowView
      key={row.runId}
      row={row}
      badge={badge}
      nested={nested}
      now={context.now}
      actions={{
        pinned: context.pinned.has(row.runId),
        openInNewTab: () => openInNewTab(row),
        setPinned: (pinned) => setPinned(row, pinned),
        folders: context.folders,
        moveToFolder: (folderId) => context.onMove(row, folderId),
        newFolder: () => context.onNewFolderFor(row),
        archive: () => void archive(row.runId),
        unarchive: () => unarchive(row.runId),
      }}
    />
  );
  return (
    <ul className="flex flex-col gap-0.5">
      {trees.flatMap((tree) => [rowView(tree.root, forkBadge(tree), false), ...tree.forks.map((fork) => rowView(fork, null, true))])}
    </ul>
  );
}

interface FolderSectionProps {
  readonly section: Extract<ListSection, { kind: "folder" }>;
  readonly context: RowContext;
  readonly actions: ReturnType<typeof useFolderActions>;
  readonly onError: (message: string | null) => void;
}

function FolderSectionView({ section, context, actions, onError }: FolderSectionProps) {
  const { folder } = section;
  const { emoji, rest } = splitFolderName(folder.name);
  const [dialog, setDialog] = useState<"rename" | "delete" | null>(null);
  const chooseEmoji = async (choice: string | null) => {
    const outcome = folderNameWithEmoji(folder.name, choice);
    if (outcome.kind === "unchanged") return;
    if (outcome.kind === "error") {
      onError(outcome.message);
      return;
    }
    try {
      onError(null);
      await actions.rename(folder.id, outcome.name);
    } catch (failure) {
      onError(errorMessage(failure));
    }
  };
  return (
    <Collapsible defaultOpen data-folder-section={folder.id} className="group/folder">
      <div className="flex items-center gap-1 px-2 py-1 text-xs font-medium text-muted-foreground">
        <CollapsibleTrigger className="flex min-w-0 flex-1 items-center gap-1.5 rounded outline-none focus-visible:ring-2 focus-visible:ring-focus-ring">
          {emoji ? <span aria-hidden="true">{emoji}</span> : <SidebarIcon name="folder" className="size-3.5" />}
          <span className="truncate">{rest}</span>
          <span className="tabular-nums">{folder.runCount}</span>
        </CollapsibleTrigger>
        <DropdownMenu>
          <DropdownMenuTrigger
            aria-label={`Folder actions: ${folder.name}`}
            className="inline-flex size-5 items-center justify-center rounded outline-none hover:bg-accent focus-visible:ring-2 focus-visible:ring-focus-ring"
          >
            <SidebarIcon name="more" className="size-3.5" />
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end">
            <DropdownMenuSub>
              <DropdownMenuSubTrigger>Emoji</DropdownMenuSubTrigger>
              <DropdownMenuSubContent>
                <div className="grid grid-cols-4 gap-0.5">
                  {FOLDER_EMOJI_CHOICES.map((choice) => (
                    <DropdownMenuItem key={choice.emoji} aria-label={choice.label} onClick={() => void chooseEmoji(choice.emoji)} className="justify-center">
                      {choice.emoji}
                    </DropdownMenuItem>
                  ))}
                </div>
                {emoji && (
                  <>
                    <DropdownMenuSeparator />
                    <DropdownMenuItem onClick={() => void chooseEmoji(null)}>Use the folder icon</DropdownMenuItem>
                  </>
                )}
              </DropdownMenuSubContent>
            </DropdownMenuSub>
            <DropdownMenuItem onClick={() => setDialog("rename")}>Rename…</DropdownMenuItem>
            <DropdownMenuItem variant="destructive" onClick={() => setDialog("delete")}>
              Delete folder…
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      </div>
      <CollapsibleContent>
        {section.trees.length === 0 ? <p className="px-2 py-1 text-xs text-muted-foreground">Empty.</p> : <TreeRows trees={section.trees} context={context} />}
      </CollapsibleContent>
      {dialog === "rename" && (
        <FolderNameDialog mode="rename" current={folder.name} open onOpenChange={(open) => !open && setDialog(null)} onSave={(name) => actions.rename(folder.id, name)} />
      )}
      {dialog === "delete" && (
        <DeleteFolderDialog name={folder.name} open onOpenChange={(open) => !open && setDialog(null)} onDelete={() => actions.remove(folder.id)} />
      )}
    </Collapsible>
  );
}

function ArchivedSection({ project, context }: { project: ProjectModel; context: RowContext }) {
  const backend = useBackend();
  const [opened, setOpened] = useState(false);
  const archived = useInfiniteQuery({
    queryKey: SidebarKeys.archived(project.id),
    queryFn: ({ pageParam }) =>
      backend.listRunsPage(projectRef(project), { archivedOnly: true, pageSize: ARCHIVED_PAGE_SIZE, pageToken: pageParam }),
    initialPageParam: "",
    getNextPageParam: (page) => (page.nextPageToken === "" ? undefined : page.nextPageToken),
    enabled: opened,
  });
  const rows = useMemo(
    () => (archived.data?.pages ?? []).flatMap((page) => page.runs.map((run) => toSessionRow(run, project.id))),
    [archived.data, project.id],
  );
  const trees = useMemo(() => nestForks(rows), [rows]);
  const loaded = archived.data !== undefined;
  return (
    <Collapsible data-archived-section="" onOpenChange={(open) => open && setOpened(true)}>
      <CollapsibleTrigger className="flex w-full items-center gap-1.5 rounded px-2 py-1 text-xs font-medium text-muted-foreground outline-none focus-visible:ring-2 focus-visible:ring-focus-ring">
        <SidebarIcon name="archive" className="size-3.5" />
        <span>Archived</span>
        {loaded && (
          <span data-archived-count="" className="tabular-nums">
            {rows.length}
            {archived.hasNextPage ? "+" : ""}
          </span>
        )}
      </CollapsibleTrigger>
      <CollapsibleContent>
        {archived.isPending && opened && <Skeleton />}
        {archived.isError && !loaded && <p className="px-2 py-1 text-xs text-destructive">Couldn't load archived sessions.</p>}
        {loaded && rows.length === 0 && <p className="px-2 py-1 text-xs text-muted-foreground">Sessions you archive appear here.</p>}
        {rows.length > 0 && <TreeRows trees={trees} context={context} />}
        {archived.isFetchNextPageError && <p className="px-2 py-1 text-xs text-destructive">Couldn't load more. Try again.</p>}
        {archived.hasNextPage && (
          <Button variant="ghost" size="xs" loading={archived.isFetchingNextPage} onClick={() => void archived.fetchNextPage()}>
            Show more
          </Button>
        )}
      </CollapsibleContent>
    </Collapsible>
  );
}

export interface SessionSidebarProps {
  readonly project: ProjectModel;
  /** The clock of the relative times. */
  readonly now?: () => number;
}

export function SessionSidebar({ project, now = Date.now }: SessionSidebarProps) {
  const backend = useBackend();
  const prefs = useStoredValue(viewPrefsStore);
  const scope = useStoredValue(scopeStore);
  const pins = useActivePins();
  const pinned = useMemo(() => new Set(pins.map((pin) => pin.runId)), [pins]);
  const identity = useSessionIdentity(scope === "mine");
  const runs = useProjectRuns(project, scope);
  const folders = useQuery({
    queryKey: SidebarKeys.folders(project.id),
    queryFn: () => backend.listRunFolders(projectRef(project)),
    retry: false,
  });
  const folderActions = useFolderActions(project);
  const [actionError, setActionError] = useState<string | null>(null);
  const [creating, setCreating] = useState<{ forRun: SessionRow | null } | null>(null);

  const foldersAvailable = !folders.isError;
  const folderChoices: FolderChoices = folders.isError
    ? { state: "unavailable" }
    : folders.data
      ? { state: "ready", folders: folders.data }
      : { state: "loading" };

  const move = async (row: SessionRow, folderId: string) => {
    try {
      setActionError(null);
      await folderActions.move(row.runId, folderId);
    } catch (failure) {
      setActionError(errorMessage(failure));
    }
  };

  const userId = identity.data?.user?.id ?? "";
  const rows = useMemo(() => (runs.data ?? []).map((run) => toSessionRow(run, project.id)), [runs.data, project.id]);
  const list = useMemo(
    () => buildSessionList(rows, { prefs, scope, userId, pinned, folders: folders.data ?? [] }),
    [rows, prefs, scope, userId, pinned, folders.data],
  );
  const context: RowContext = {
    project,
    folders: folderChoices,
    pinned,
    now: now(),
    onMove: (row, folderId) => void move(row, folderId),
    onNewFolderFor: (row) => setCreating({ forRun: row }),
  };

  let body;
  if (runs.isPending || (scope === "mine" && identity.isPending)) body = <Skeleton />;
  else if (runs.isError) body = <p className="px-2 py-1 text-xs text-destructive">Couldn't load sessions: {errorMessage(runs.error)}</p>;
  else if (scope === "mine" && userId === "")
    body = (
      <p className="px-2 py-1 text-xs text-muted-foreground">
        Couldn't tell which sessions are yours.{" "}
        <button type="button" className="underline" onClick={() => void identity.refetch()}>
          Try again
        </button>
      </p>
    );
  else if (list.kind === "empty")
    body = (
      <div className="px-2 py-1 text-xs text-muted-foreground">
        <p>{EMPTY_TEXTS[list.empty]}</p>
        {list.empty === "filtered-out" && (
          <button type="button" className="underline" onClick={() => viewPrefsStore.set(DEFAULT_VIEW_PREFS)}>
            Clear filters
          </button>
        )}
      </div>
    );
  else
    body = list.sections.map((section) => {
      if (section.kind === "folder")
        return <FolderSectionView key={`folder:${section.folder.id}`} section={section} context={context} actions={folderActions} onError={setActionError} />;
      if (section.kind === "loose") return <TreeRows key="loose" trees={section.trees} context={context} />;
      return (
        <section key={section.group} data-status-group={section.group} className="flex flex-col gap-0.5">
          <h3 className={cn("flex items-center gap-1.5 px-2 pt-2 text-xs font-medium text-muted-foreground", section.group === "needs_you" && "text-warning")}>
            <span>{section.label}</span>
            <span className="tabular-nums">{section.count}</span>
          </h3>
          <TreeRows trees={section.trees} context={context} />
        </section>
      );
    });

  return (
    <section data-session-sidebar={project.id} aria-label="Sessions" className="flex flex-col gap-1">
      <div className="flex items-center justify-between px-2 pt-2">
        <h2 className="text-xs font-medium text-muted-foreground">Sessions</h2>
        <ViewMenu
          prefs={prefs}
          scope={scope}
          onPrefs={(next) => viewPrefsStore.set(next)}
          onScope={(next) => scopeStore.set(next)}
          {...(foldersAvailable
            ? {
                onNewFolder: () => {
                  viewPrefsStore.set({ ...prefs, groupBy: "folder" });
                  setCreating({ forRun: null });
                },
              }
            : {})}
        />
      </div>
      {actionError && (
        <p role="alert" data-list-error="" className="px-2 text-xs text-destructive">
          {actionError}
        </p>
      )}
      {body}
      <ArchivedSection project={project} context={context} />
      {creating && (
        <FolderNameDialog
          mode="create"
          open
          onOpenChange={(open) => !open && setCreating(null)}
          onSave={async (name) => {
            const folder = await folderActions.create(name);
            if (creating.forRun) await move(creating.forRun, folder.id);
          }}
        />
      )}
    </section>
  );
}
