// The session header's menu of what a user can do with a session beside talking to it.
import { useState, useSyncExternalStore, type MouseEvent } from "react";
import { createPortal } from "react-dom";

import { useHostSurface } from "../../api/actions/host-surface.tsx";
import { toast } from "../../frame/toasts/toast.ts";
import {
  Button,
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuGroup,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
} from "../../ui/index.ts";
import { desktopNotifications } from "../live/desktop-notifications.ts";
import { ConfirmDialog } from "./ConfirmDialog.tsx";
import {
  archiveSession,
  ArchiveTexts,
  KEEP_AWAKE_ENTRIES,
  KeepAwakeTexts,
  keepAwakeWords,
  setKeepAwake,
  SessionMenuTexts as T,
  unarchiveSession,
  type ArchiveFlow,
  type MenuToasts,
  type SandboxKeepAwake,
} from "./session-actions.ts";
import { useSessionMenuHost } from "./session-menu-host.tsx";
import type { SessionMenuSlotProps } from "./SessionView.tsx";
import { useSessionViewContext } from "./SessionViewContext.tsx";

export const menuToasts: MenuToasts = {
  success: (title, options) =>
    toast.success(title, {
      ...(options?.description ? { description: options.description } : {}),
      ...(options?.action ? { action: { label: options.action.label, onClick: options.action.onClick } } : {}),
    }),
  error: (title) => toast.error(title),
  loading: (title) => toast.loading(title),
  update: (id, update) => toast.update(id, { type: update.type, title: update.title, ...(update.description ? { description: update.description } : {}) }),
};

const isPlainLeftClick = (event: MouseEvent) => event.button === 0 && !event.metaKey && !event.ctrlKey && !event.shiftKey && !event.altKey;

export function SessionMenu(props: SessionMenuSlotProps) {
  const host = useSessionMenuHost();
  const menu = <SessionMenuButton {...props} />;
  return host.container ? createPortal(menu, host.container) : menu;
}

function SessionMenuButton({ projectId, runId, fork, forkStartsSandbox, resumesSandbox, archive }: SessionMenuSlotProps) {
  const host = useSessionMenuHost();
  const surface = useHostSurface();
  const session = useSessionViewContext();
  const [archiveOpen, setArchiveOpen] = useState(false);
  const [archiveBusy, setArchiveBusy] = useState(false);
  const [archiveError, setArchiveError] = useState<string | undefined>(undefined);
  const refresh = host.refresh ?? surface.refresh;
  const flow: ArchiveFlow = {
    runId,
    archiveRun: session.archiveRun,
    unarchiveRun: session.unarchiveRun,
    ...(session.stopTurn ? { stopTurn: session.stopTurn } : {}),
    ...(session.wakeArchivedSandbox ? { wakeArchivedSandbox: session.wakeArchivedSandbox } : {}),
    refresh,
    toasts: menuToasts,
  };

  const startFork = async () => {
    const start = session.startFork;
    if (!start) return;
    const outcome = await start({ projectId, runId, startsSandbox: forkStartsSandbox });
    if (outcome.status === "error") menuToasts.error(outcome.error);
  };

  const archiveNow = async (stopFirst: boolean) => {
    setArchiveBusy(true);
    setArchiveError(undefined);
    const failure = await archiveSession(flow, { stopFirst });
    setArchiveBusy(false);
    if (failure === undefined) setArchiveOpen(false);
    else if (stopFirst) setArchiveError(failure);
    else menuToasts.error(failure);
  };

  const copyLink = async () => {
    const link = host.sessionUrl || window.location.href;
    try {
      await navigator.clipboard.writeText(link);
      menuToasts.success(T.linkCopied);
    } catch {
      menuToasts.error(T.linkNotCopied);
    }
  };

  const resume = async () => {
    const result = await session.resumeSandbox();
    if (result.status === "ok") menuToasts.success(T.resumingSandbox);
    else menuToasts.error(result.error);
  };

  const hasLinks = Boolean(host.briefHref || host.activityHref);
  return (
    <>
      <DropdownMenu>
        <DropdownMenuTrigger
          data-session-menu=""
          aria-label={T.menu}
          title={T.menu}
          aria-busy={session.forkRunning || undefined}
          render={<Button variant="ghost" size="xs" />}
        >
          ⋯
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end" data-session-menu-content="">
          {host.briefHref && <DropdownMenuItem render={<a href={host.briefHref} />}>{T.openBrief}</DropdownMenuItem>}
          {host.activityHref && <DropdownMenuItem render={<a href={host.activityHref} />}>{T.openActivity}</DropdownMenuItem>}
          {hasLinks && <DropdownMenuSeparator />}
          {host.newChatHref && (
            <DropdownMenuItem
              title={T.newChatTitle}
              render={
                <a
                  href={host.newChatHref}
                  onClick={(event) => {
                    if (!isPlainLeftClick(event)) return;
                    event.preventDefault();
                    surface.openTab(host.newChatHref!);
                  }}
                />
              }
            >
              {T.newChat}
            </DropdownMenuItem>
          )}
          {fork && (
            <DropdownMenuItem
              disabled={fork.disabledReason !== undefined || session.forkRunning}
              title={fork.disabledReason ?? T.forkTitle}
              onClick={() => void startFork()}
            >
              {T.fork}
            </DropdownMenuItem>
          )}
          <NotificationsEntry />
          <DropdownMenuItem onClick={() => void copyLink()}>{T.copyLink}</DropdownMenuItem>
          {resumesSandbox && <DropdownMenuItem onClick={() => void resume()}>{T.resumeSandbox}</DropdownMenuItem>}
          {host.sandboxKeepAwake && <KeepAwakeMenu keepAwake={host.sandboxKeepAwake} />}
          {host.items}
          {archive &&
            (archive.archived ? (
              <DropdownMenuItem onClick={() => void unarchiveSession(flow)}>{T.unarchive}</DropdownMenuItem>
            ) : (
              <DropdownMenuItem
                title={T.archiveTitle}
                onClick={() => {
                  if (!archive.turnActive) return void archiveNow(false);
                  setArchiveError(undefined);
                  setArchiveOpen(true);
                }}
              >
                {T.archive}
              </DropdownMenuItem>
            ))}
          {host.reportSession && (
            <>
              <DropdownMenuSeparator />
              <DropdownMenuItem data-diagnostics-name={T.reportBreadcrumb} onClick={host.reportSession}>
                {T.report}
              </DropdownMenuItem>
            </>
          )}
        </DropdownMenuContent>
      </DropdownMenu>
      <ConfirmDialog
        open={archiveOpen}
        title={ArchiveTexts.title}
        text={ArchiveTexts.text}
        cancel={ArchiveTexts.keepWorking}
        confirm={ArchiveTexts.confirm}
        busy={archiveBusy}
        error={archiveError}
        onCancel={() => setArchiveOpen(false)}
        onConfirm={() => void archiveNow(true)}
        marker="archive-dialog"
      />
    </>
  );
}

function NotificationsEntry() {
  const state = useSyncExternalStore(desktopNotifications.subscribe, desktopNotifications.read);
  if (!state.supported) return null;
  const denied = state.permission === "denied";
  return (
    <DropdownMenuCheckboxItem
      checked={state.enabled}
      disabled={denied}
      title={denied ? T.notificationsBlockedTitle : T.notificationsTitle}
      onCheckedChange={(on) => {
        if (!on) return desktopNotifications.disable();
        void desktopNotifications.enable().then((permission) => {
          if (permission === "denied") menuToasts.error(T.notificationsBlocked);
          else if (permission === "granted") menuToasts.success(T.notificationsOn);
        });
      }}
    >
      {T.notifications}
    </DropdownMenuCheckboxItem>
  );
}

function KeepAwakeMenu({ keepAwake }: { keepAwake: SandboxKeepAwake }) {
  const words = keepAwakeWords(keepAwake.until, new Date());
  return (
    <DropdownMenuSub>
      <DropdownMenuSubTrigger aria-label={words.ariaLabel} data-keep-awake="">
        {words.label}
      </DropdownMenuSubTrigger>
      <DropdownMenuSubContent>
        <DropdownMenuGroup>
          <DropdownMenuLabel>{KeepAwakeTexts.heading}</DropdownMenuLabel>
          {KEEP_AWAKE_ENTRIES.map((entry) => (
            <DropdownMenuItem key={entry.seconds} onClick={() => void setKeepAwake(keepAwake, entry.seconds, menuToasts)}>
              {entry.label}
            </DropdownMenuItem>
          ))}
        </DropdownMenuGroup>
        {words.set && (
          <>
            <DropdownMenuSeparator />
            <DropdownMenuItem onClick={() => void setKeepAwake(keepAwake, 0, menuToasts)}>{KeepAwakeTexts.cancel}</DropdownMenuItem>
          </>
        )}
        <p className="px-2 py-1.5 text-xs text-muted-foreground" data-keep-awake-footer="">
          {words.footer}
        </p>
      </DropdownMenuSubContent>
    </DropdownMenuSub>
  );
}
