// The delegated tasks in the transcript: a task row, a group of several, the details card, and the
// row of a prompt that a task's result or question brought back.
import { useEffect, useRef, useState, type ReactNode } from "react";

import { useHostSurface } from "../../api/actions/host-surface.tsx";
import type { DelegatedTaskRecord } from "../../api/models/page-records.ts";
import { Badge, cn } from "../../ui/index.ts";
import { pageLinkOpener } from "../rendering/link-opener.ts";
import type { PartRendererProps } from "../rows/part-renderers.tsx";
import { textsOf } from "../rows/record-fields.ts";
import { useRowEnvironment } from "../rows/row-environment.tsx";
import type { RowModel } from "../rows/row-plan.ts";
import { elapsedText } from "../rows/row-texts.ts";
import {
  changesLines,
  groupElapsedMs,
  groupHeading,
  isFinished,
  promptGroupLabel,
  publicationHref,
  statusLabel,
  summaryParts,
  summaryText,
  taskElapsedMs,
  taskTitle,
  toneOf,
  toolCallsToggle,
  type DelegatedTaskRef,
  type DelegatedTasksData,
  type StatusTone,
} from "./delegated-tasks.ts";
import { useDelegatedTasks, useShownTasks } from "./delegated-tasks-provider.tsx";
import { HarnessMark } from "./ProviderMark.tsx";

const TICK_MS = 1_000;
const DETAILS_DELAY_MS = 300;
const AVATARS_SHOWN = 3;

const DOT_TONES: Readonly<Record<StatusTone, string>> = {
  info: "bg-info",
  warning: "bg-warning",
  success: "bg-success",
  destructive: "bg-destructive",
  muted: "bg-muted-foreground",
};
const TEXT_TONES: Readonly<Record<StatusTone, string>> = {
  info: "text-info",
  warning: "text-warning",
  success: "text-success",
  destructive: "text-destructive",
  muted: "text-muted-foreground",
};
const BADGE_VARIANTS = { info: "info", warning: "warning", success: "success", destructive: "destructive", muted: "default" } as const;

/** Re-renders every second while `active`, for the ticking elapsed times. */
function useTick(active: boolean): void {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!active) return;
    const timer = setInterval(() => setTick((tick) => tick + 1), TICK_MS);
    return () => clearInterval(timer);
  }, [active]);
}

/** The harness's mark, with a dot in the tone of the task's status. */
function TaskAvatar({ task, className }: { task: DelegatedTaskRecord | undefined; className?: string }) {
  const tone = task ? toneOf(statusLabel(task)) : "muted";
  return (
    <span aria-hidden data-task-avatar className={cn("relative inline-flex shrink-0", className)}>
      <HarnessMark harness={task?.harness} size="sm" className="rounded-full" />
      <span data-tone={tone} className={cn("ring-background absolute -right-0.5 -bottom-0.5 size-2 rounded-full ring-2", DOT_TONES[tone])} />
    </span>
  );
}

function StatusBadge({ task }: { task: DelegatedTaskRecord }) {
  const label = statusLabel(task);
  const tone = toneOf(label);
  return (
    <Badge data-task-status data-tone={tone} appearance="muted" variant={BADGE_VARIANTS[tone]}>
      {label}
    </Badge>
  );
}

function OpenSession({ childRunId }: { childRunId: string }) {
  const { Link, href } = useHostSurface();
  const { projectId } = useDelegatedTasks();
  return (
    <Link to={href.session(projectId, childRunId)} className="text-[length:var(--chat-ui-size)] underline-offset-2 hover:underline">
      Open session
    </Link>
  );
}

function PublicationLine({ publication }: { publication: DelegatedTaskRecord["publications"][number] }) {
  const words = `Published ${publication.repository}#${publication.pullRequestNumber}`;
  const link = publicationHref(publication.pullRequestUrl);
  if (!link) return <div data-publication="text">{words}</div>;
  return (
    <a
      data-publication="link"
      href={link}
      target="_blank"
      rel="noreferrer noopener"
      onClick={(event) => {
        const opener = pageLinkOpener();
        if (!opener.handlesClicks) return;
        event.preventDefault();
        void opener.open(link);
      }}
    >
      {words}
    </a>
  );
}

function DetailsCard({ task, calls }: { task: DelegatedTaskRecord; calls: DelegatedTaskRef["calls"] }) {
  const environment = useRowEnvironment();
  const [callsOpen, setCallsOpen] = useState(false);
  const finished = isFinished(task);
  const agent = (task.harness.trim() ? environment.harnessLabel(task.harness) : "") || "Another agent";
  const model = task.model.trim() ? environment.modelLabel(task.model) : "";
  return (
    // Padding, not a margin, bridges the pointer from the title into the card without leaving it.
    <div className="absolute top-full left-0 z-20 pt-1">
      <div role="group" aria-label="Task details" data-task-details className="bg-popover text-popover-foreground flex w-80 flex-col gap-2 rounded-[var(--chat-card-radius)] border p-3 shadow-md">
        <div className="flex items-center gap-2">
          <TaskAvatar task={task} />
          <span className="font-medium">{taskTitle(task.title)}</span>
        </div>
        <div className="text-muted-foreground">{model ? `${agent} · ${model}` : agent}</div>
        <div>{statusLabel(task)}</div>
        {finished && task.summary ? <div data-task-summary className="whitespace-pre-wrap">{task.summary}</div> : null}
        {finished
          ? changesLines(task).map((line) => (
              <div key={line} data-task-changes>
                {line}
              </div>
            ))
          : null}
        {task.publications.map((publication, index) => (
          <PublicationLine key={index} publication={publication} />
        ))}
        {calls.length > 0 ? (
          <>
            <button type="button" aria-expanded={callsOpen} className="self-start underline-offset-2 hover:underline" onClick={() => setCallsOpen((open) => !open)}>
              {toolCallsToggle(callsOpen, calls.length)}
            </button>
            {callsOpen
              ? calls.map((call) => (
                  <div key={call.toolCallId} data-task-call>
                    <div className="font-medium">{call.label}</div>
                    <pre className="max-h-40 overflow-auto font-mono text-[length:var(--chat-mono-size)] whitespace-pre-wrap">{call.output}</pre>
                  </div>
                ))
              : null}
          </>
        ) : null}
      </div>
    </div>
  );
}

/** The title, which opens the details card after a short hover or focus. */
function TaskTitle({ task, calls }: { task: DelegatedTaskRecord; calls: DelegatedTaskRef["calls"] }) {
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const wrapper = useRef<HTMLSpanElement>(null);
  const later = () => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setOpen(true), DETAILS_DELAY_MS);
  };
  const close = () => {
    clearTimeout(timer.current);
    setOpen(false);
  };
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <span
      ref={wrapper}
      className="relative min-w-0"
      onMouseEnter={later}
      onMouseLeave={close}
      onBlur={(event) => {
        if (!wrapper.current?.contains(event.relatedTarget as Node | null)) close();
      }}
      onKeyDown={(event) => {
        if (event.key === "Escape") close();
      }}
    >
      <button type="button" data-task-title className="truncate font-medium" onFocus={later}>
        {taskTitle(task.title)}
      </button>
      {open ? <DetailsCard task={task} calls={calls} /> : null}
    </span>
  );
}

function LoadingRow({ childRunId, awaited }: { childRunId: string; awaited: boolean }) {
  return (
    <div data-task-row="loading" aria-busy={awaited} aria-label={awaited ? "Delegated task, loading" : "Delegated task"} className="flex items-center gap-2">
      <TaskAvatar task={undefined} className={awaited ? "animate-pulse" : undefined} />
      <span className="text-muted-foreground flex-1">Delegated task</span>
      <OpenSession childRunId={childRunId} />
    </div>
  );
}

export function TaskRow({ reference }: { reference: DelegatedTaskRef }) {
  const tasks = useDelegatedTasks();
  const environment = useRowEnvironment();
  const task = tasks.task(reference.taskId);
  const running = task !== undefined && !isFinished(task);
  useTick(running);
  const [cancelling, setCancelling] = useState(false);
  if (!task) return <LoadingRow childRunId={reference.childRunId} awaited={tasks.awaited(reference.taskId)} />;
  const elapsed = taskElapsedMs(task, tasks.now());
  return (
    <div data-task-row={task.taskId} className="flex items-center gap-2">
      <TaskAvatar task={task} />
      <TaskTitle task={task} calls={reference.calls} />
      {task.model ? <span className="text-muted-foreground truncate">{environment.modelLabel(task.model)}</span> : null}
      <span className="flex-1" />
      <OpenSession childRunId={task.childRunId} />
      {running && tasks.canCancel ? (
        <button
          type="button"
          disabled={cancelling}
          className="text-[length:var(--chat-ui-size)] underline-offset-2 hover:underline"
          onClick={() => {
            setCancelling(true);
            void tasks.cancel(task).finally(() => setCancelling(false));
          }}
        >
          Cancel
        </button>
      ) : null}
      <StatusBadge task={task} />
      {elapsed !== undefined ? <span data-task-elapsed className="text-muted-foreground tabular-nums">{elapsedText(elapsed)}</span> : null}
    </div>
  );
}

function TaskGroup({ references }: { references: readonly DelegatedTaskRef[] }) {
  const tasks = useDelegatedTasks();
  const [open, setOpen] = useState(false);
  const listed = references.map((reference) => tasks.task(reference.taskId)).filter((task): task is DelegatedTaskRecord => task !== undefined);
  const running = listed.some((task) => !isFinished(task));
  useTick(running);
  const parts = summaryParts(listed);
  const summary = summaryText(parts);
  const elapsed = groupElapsedMs(listed, tasks.now());
  const more = references.length - AVATARS_SHOWN;
  return (
    <section data-task-group aria-label={`${references.length} delegated tasks: ${summary}`} className="flex flex-col gap-2 rounded-[var(--chat-card-radius)] border px-3 py-2">
      <button type="button" aria-expanded={open} className="flex items-center gap-2 text-left" onClick={() => setOpen((value) => !value)}>
        <span className="flex -space-x-1.5">
          {references.slice(0, AVATARS_SHOWN).map((reference) => (
            <TaskAvatar key={reference.taskId} task={tasks.task(reference.taskId)} />
          ))}
        </span>
        {more > 0 ? <span className="text-muted-foreground">{`+${more}`}</span> : null}
        <span className="font-medium">{groupHeading(references.length)}</span>
        <span data-task-summary-counts className="flex-1 truncate">
          {parts.map((part, index) => (
            <span key={part.text} data-tone={part.tone} className={TEXT_TONES[part.tone]}>
              {index > 0 ? " · " : ""}
              {part.text}
            </span>
          ))}
        </span>
        {elapsed !== undefined ? <span className="text-muted-foreground tabular-nums">{elapsedText(elapsed)}</span> : null}
      </button>
      {open ? references.map((reference) => <TaskRow key={reference.taskId} reference={reference} />) : null}
    </section>
  );
}

function referencesOf(data: unknown): DelegatedTaskRef[] {
  const tasks = (data as Partial<DelegatedTasksData> | null)?.tasks;
  return Array.isArray(tasks) ? tasks.filter((task) => typeof task?.taskId === "string" && typeof task?.childRunId === "string") : [];
}

/** The renderer of the delegated-tasks part of an agent message. */
export function DelegatedTasksPart({ part }: PartRendererProps) {
  const references = referencesOf((part as { data?: unknown }).data);
  useShownTasks(references.map((reference) => reference.taskId));
  if (references.length === 0) return null;
  if (references.length === 1) return <TaskRow reference={references[0]!} />;
  return <TaskGroup references={references} />;
}

interface Delegation {
  readonly kind: "result" | "question";
  readonly taskId: string;
  readonly childRunId: string;
  readonly title?: string;
}

/** A prompt that a delegated task's result or question put into the conversation. */
export function DelegationPromptRow({ row, fallback }: { row: RowModel; fallback: ReactNode }) {
  const delegation = (row.record.metadata?.custom as { delegation?: Delegation } | undefined)?.delegation;
  const tasks = useDelegatedTasks();
  const [open, setOpen] = useState(false);
  useShownTasks(delegation ? [delegation.taskId] : []);
  if (!delegation) return fallback;
  const label = promptGroupLabel(delegation.kind, delegation.title);
  return (
    <div role="group" aria-label={label} data-delegation-prompt={delegation.kind} className="flex flex-col gap-2 rounded-[var(--chat-card-radius)] border px-3 py-2">
      <div className="flex items-center gap-2">
        <TaskAvatar task={tasks.task(delegation.taskId)} />
        <span className="flex-1 font-medium">{label}</span>
        <OpenSession childRunId={delegation.childRunId} />
        <button type="button" aria-expanded={open} className="text-[length:var(--chat-ui-size)] underline-offset-2 hover:underline" onClick={() => setOpen((value) => !value)}>
          {open ? "Hide the prompt" : "Show prompt"}
        </button>
      </div>
      {open ? <div className="bg-muted rounded-[var(--chat-card-radius)] px-3 py-2 whitespace-pre-wrap">{textsOf(row.record).join("\n")}</div> : null}
    </div>
  );
}
