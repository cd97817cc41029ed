// What the session menu's entries do, apart from drawing them: fork, archive with its undo,
// unarchive and keep awake. Toasts and timers are handed in so the flows can be tested alone.
import { KeepAwakeDurations, KEEP_AWAKE_NOTE, keepAwakeLabel, keptAwakeUntil } from "../../api/actions/keep-awake.ts";
import type { ActionResult } from "../../api/actions/run-actions.ts";
import type { WakeOutcome } from "../../api/actions/wake-archived-sandbox.ts";
import { KeepAwakeErrorText } from "../../api/facade/control-plane-error-text.ts";
import { shortDuration } from "./view-time-words.ts";
import { wakeWithToast } from "./wake-poller.ts";

export const SessionMenuTexts = {
  menu: "Session actions",
  openBrief: "Open brief",
  openActivity: "Open activity",
  newChat: "New chat in this sandbox",
  newChatTitle: "Start a new chat on the sandbox this session runs on",
  fork: "Fork session",
  forkTitle: "Start a new session with this conversation and the committed work so far",
  notifications: "Desktop notifications",
  notificationsBlockedTitle: "Notifications are blocked for this site in your browser's settings",
  notificationsTitle: "Notify me when an agent needs me, finishes or fails while I'm in another tab",
  notificationsBlocked: "Notifications are blocked for this site. Allow them in your browser's site settings.",
  notificationsOn: "You'll be notified when a session needs you.",
  copyLink: "Copy link to session",
  linkCopied: "Link copied",
  linkNotCopied: "The link could not be copied.",
  resumeSandbox: "Resume sandbox",
  resumingSandbox: "Resuming the sandbox",
  archive: "Archive",
  archiveTitle: "Hide this session from your lists. Nothing is deleted.",
  unarchive: "Unarchive",
  report: "Report session…",
  reportBreadcrumb: "Session menu: report session",
} as const;

export const ForkDialogTexts = {
  title: "Fork this session?",
  text: "This session's sandbox is stopped. Forking starts it again and runs the new session on it.",
  cancel: "Cancel",
  confirm: "Start sandbox and fork",
  failed: "The session could not be forked. Try again.",
} as const;

export const ArchiveTexts = {
  title: "Archive this session?",
  text: "The agent is working. Archiving stops its turn and hides the session. Nothing is deleted, and sending a message brings it back.",
  keepWorking: "Keep working",
  confirm: "Stop and archive",
  notStopped: "The agent's turn could not be stopped, so the session was not archived.",
  failed: "The session could not be archived. Try again.",
  archived: "Session archived",
  sandboxSlept: "Its sandbox went to sleep.",
  undo: "Undo",
  unarchived: "Session unarchived",
  unarchiveFailed: "The session could not be unarchived. Try again.",
} as const;

export const KeepAwakeTexts = {
  trigger: "Keep awake",
  heading: "Keep awake for",
  cancel: "Cancel keep awake",
  cancelled: "Keep awake cancelled",
  keeping: (label: string) => `Keeping the sandbox awake for ${label}`,
} as const;

export interface MenuToasts {
  success(title: string, options?: { description?: string; action?: { label: string; onClick: () => void } }): string;
  error(title: string): string;
  loading(title: string): string;
  update(id: string, update: { type: "success" | "error"; title: string; description?: string }): void;
}

/** Runs an action; a throw reads as the fixed sentence. */
export async function settled<T extends object>(work: () => Promise<ActionResult<T>>, thrown: string): Promise<ActionResult<T>> {
  try {
    return await work();
  } catch {
    return { status: "error", error: thrown };
  }
}

export interface ArchiveFlow {
  readonly runId: string;
  readonly archiveRun: (args: { runId: string }) => Promise<ActionResult<{ sandboxStopped: boolean }>>;
  readonly unarchiveRun: (args: { runId: string }) => Promise<ActionResult>;
  readonly stopTurn?: () => boolean;
  readonly wakeArchivedSandbox?: (args: { runId: string }) => Promise<WakeOutcome>;
  readonly refresh: () => void;
  readonly toasts: MenuToasts;
}

/**
 * Archives the run, stopping its turn first when asked. Answers the sentence to show in the
 * dialog, or none once archived.
 */
export async function archiveSession(flow: ArchiveFlow, { stopFirst }: { stopFirst: boolean }): Promise<string | undefined> {
  if (stopFirst) {
    let stopped = false;
    try {
      stopped = flow.stopTurn?.() ?? false;
    } catch {
      stopped = false;
    }
    if (!stopped) return ArchiveTexts.notStopped;
  }
  const result = await settled(() => flow.archiveRun({ runId: flow.runId }), ArchiveTexts.failed);
  if (result.status === "error") return result.error;
  flow.refresh();
  const sandboxStopped = result.sandboxStopped;
  flow.toasts.success(ArchiveTexts.archived, {
    ...(sandboxStopped ? { description: ArchiveTexts.sandboxSlept } : {}),
    action: { label: ArchiveTexts.undo, onClick: () => void undoArchive(flow, sandboxStopped) },
  });
  return undefined;
}

async function undoArchive(flow: ArchiveFlow, sandboxStopped: boolean): Promise<void> {
  const result = await settled(() => flow.unarchiveRun({ runId: flow.runId }), ArchiveTexts.unarchiveFailed);
  if (result.status === "error") {
    flow.toasts.error(result.error);
    return;
  }
  flow.refresh();
  const wake = flow.wakeArchivedSandbox;
  if (sandboxStopped && wake) {
    const woken = await wakeWithToast(() => wake({ runId: flow.runId }), flow.toasts);
    if (woken.status === "done") flow.refresh();
  }
}

export async function unarchiveSession(flow: ArchiveFlow): Promise<void> {
  const result = await settled(() => flow.unarchiveRun({ runId: flow.runId }), ArchiveTexts.unarchiveFailed);
  if (result.status === "error") flow.toasts.error(result.error);
  else flow.toasts.success(ArchiveTexts.unarchived);
  flow.refresh();
}

export interface SandboxKeepAwake {
  /** When the sandbox is kept awake until, as the control plane sent it. */
  readonly until: string | undefined;
  set(seconds: number): Promise<unknown>;
}

const timeOfDay = (time: Date) => time.toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });

/** The submenu trigger and its footer for a keep-awake time, as seen at `now`. */
export function keepAwakeWords(until: string | undefined, now: Date, formatTime: (time: Date) => string = timeOfDay) {
  const ahead = keptAwakeUntil(until, now);
  const label = ahead ? keepAwakeLabel(ahead, now, formatTime) : KeepAwakeTexts.trigger;
  return {
    set: ahead !== null,
    label,
    ariaLabel: `Keep awake: ${label}`,
    footer: ahead ? `${shortDuration(ahead.getTime() - now.getTime())} left · ${KEEP_AWAKE_NOTE}` : KEEP_AWAKE_NOTE,
  };
}

export const KEEP_AWAKE_ENTRIES = KeepAwakeDurations;

/** Sets or cancels (0 seconds) the keep-awake time and toasts the outcome. */
export async function setKeepAwake(keepAwake: SandboxKeepAwake, seconds: number, toasts: Pick<MenuToasts, "success" | "error">): Promise<void> {
  try {
    await keepAwake.set(seconds);
  } catch (failure) {
    toasts.error(KeepAwakeErrorText(failure));
    return;
  }
  const entry = KEEP_AWAKE_ENTRIES.find((candidate) => candidate.seconds === seconds);
  toasts.success(seconds === 0 || !entry ? KeepAwakeTexts.cancelled : KeepAwakeTexts.keeping(entry.label));
}
