// The session's header: fork source, title, status word, goal, people present, notices and the
// session menu, narrowing through four tiers as its width shrinks.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";

import { useHostSurface } from "../../api/actions/host-surface.tsx";
import { Avatar, AvatarFallback, Button, cn, Popover, PopoverContent, PopoverTrigger, Spinner } from "../../ui/index.ts";
import { nextTiers, NO_TIERS, tierFlags, type HeaderMeasure, type HeaderTiers } from "./header-tiers.ts";
import { PRESENCE_WORDS, presenceLabel, titleTooltip, type PresenceRow } from "./view-rules.ts";
import type { StatusWord } from "./view-status-words.ts";

export interface SessionHeaderProps {
  readonly projectId: string;
  readonly title: string;
  readonly status: StatusWord;
  readonly ports?: string;
  readonly forkSourceRunId: string;
  readonly goal: string | undefined;
  readonly observer: boolean;
  readonly onClearGoal: () => void;
  readonly presence: readonly PresenceRow[];
  readonly truncated: boolean;
  readonly showRetry: boolean;
  readonly onRetry: () => void;
  readonly showObserving: boolean;
  readonly canTakeControl: boolean;
  readonly onTakeControl: () => void;
  /** The session menu, placed last. */
  readonly menu?: ReactNode;
}

const overflowOf = (element: HTMLElement | null) => (element ? element.scrollWidth - element.clientWidth : 0);

/** `inputs`: whatever changes the row's content widths. */
function useHeaderTiers(inputs: readonly unknown[]) {
  const row = useRef<HTMLDivElement>(null);
  const title = useRef<HTMLSpanElement>(null);
  const detail = useRef<HTMLSpanElement>(null);
  const [tiers, setTiers] = useState<HeaderTiers>(NO_TIERS);
  const measure = (): HeaderMeasure => ({
    available: row.current?.clientWidth ?? 0,
    detailOverflow: overflowOf(detail.current),
    titleOverflow: overflowOf(title.current),
    rowOverflow: overflowOf(row.current),
  });
  // Measured when the content changes; a tier that changed re-renders, which measures once more.
  // Resizes are the observer's.
  useLayoutEffect(() => {
    setTiers((current) => nextTiers(current, measure()));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tiers, ...inputs]);
  useLayoutEffect(() => {
    const element = row.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setTiers((current) => nextTiers(current, measure())));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return { row, title, detail, flags: tierFlags(tiers) };
}

const INDICATOR_CLASSES = {
  spinner: "",
  pulse: "size-2 rounded-full bg-current animate-pulse",
  dot: "size-2 rounded-full bg-current",
} as const;

function StatusIndicator({ status, title }: { status: StatusWord; title?: string }) {
  if (status.indicator === "spinner") return <Spinner aria-hidden title={title} />;
  return <span aria-hidden title={title} data-indicator={status.indicator} className={cn("inline-block shrink-0", INDICATOR_CLASSES[status.indicator])} />;
}

const initials = (name: string) =>
  name
    .split(/\s+/)
    .map((part) => part.charAt(0))
    .join("")
    .slice(0, 2)
    .toUpperCase();

export function PresenceList({ rows, collapsed }: { rows: readonly PresenceRow[]; collapsed: boolean }) {
  if (rows.length < 2) return null;
  const driver = rows.find((row) => row.status === "driving");
  const shown = rows.slice(0, 3);
  return (
    <Popover>
      <PopoverTrigger
        render={
          <button type="button" data-presence-list aria-label={presenceLabel(rows)} className="inline-flex shrink-0 items-center gap-1 rounded-full border px-1.5 py-0.5 text-[length:var(--chat-caption-size)]" />
        }
      >
        {collapsed ? null : (
          <span className="flex -space-x-1.5">
            {shown.map((row) => (
              <Avatar key={row.userId || row.name} size="sm" className={cn(row === driver && "ring-2 ring-primary")}>
                <AvatarFallback>{initials(row.name)}</AvatarFallback>
              </Avatar>
            ))}
            {rows.length > 3 ? <span className="pl-2">+{rows.length - 3}</span> : null}
          </span>
        )}
        <span>{rows.length} here</span>
      </PopoverTrigger>
      <PopoverContent>
        <ul aria-label="People in this session" className="flex flex-col gap-1 text-sm">
          {rows.map((row) => (
            <li key={`${row.me ? "me" : "other"}:${row.userId || row.name}`} className="flex items-center gap-2">
              <span>{row.name}</span>
              {row.status ? (
                <span className="text-muted-foreground">
                  {PRESENCE_WORDS[row.status]}
                  {row.status === "typing" ? <span aria-hidden className="animate-pulse">…</span> : null}
                </span>
              ) : null}
            </li>
          ))}
        </ul>
      </PopoverContent>
    </Popover>
  );
}

export function SessionHeader(props: SessionHeaderProps) {
  const { Link, href } = useHostSurface();
  const { status } = props;
  const { row, title, detail, flags } = useHeaderTiers([
    props.title,
    status.text,
    status.indicator,
    props.forkSourceRunId,
    props.ports,
    props.goal,
    props.observer,
    props.presence.length,
    props.truncated,
    props.showRetry,
    props.showObserving,
    props.canTakeControl,
    props.menu != null,
  ]);
  const indicatorTitle = flags.tightest ? (status.detail === undefined ? status.label : `${status.label} — ${status.detail}`) : undefined;
  return (
    <header data-slot="session-header" data-mzx-drag-region className="border-b px-4 py-2">
      <div
        ref={row}
        data-tiers={Object.entries(flags).filter(([, on]) => on).map(([name]) => name).join(" ")}
        className={cn("flex min-w-0 items-center overflow-hidden whitespace-nowrap", flags.tight ? "gap-1.5" : "gap-3")}
      >
        {props.forkSourceRunId ? (
          <Link to={href.session(props.projectId, props.forkSourceRunId)} aria-label="Open the session this was forked from" title="Forked from another session" className="shrink-0">
            ⑂
          </Link>
        ) : null}
        <span ref={title} data-session-title title={titleTooltip(props.title)} className="min-w-0 shrink truncate font-medium">
          {props.title}
        </span>
        {flags.compact ? null : <span aria-hidden className="h-4 w-px shrink-0 bg-border" />}
        <span data-session-status={status.state} title={status.tooltip} className="flex min-w-0 shrink items-center gap-1.5 text-[length:var(--chat-ui-size)] text-muted-foreground">
          <StatusIndicator status={status} title={indicatorTitle} />
          {flags.tightest ? null : (
            <span ref={detail} data-status-text className="min-w-0 truncate">
              {status.text}
            </span>
          )}
        </span>
        <span role="status" className="sr-only" data-status-live>
          {status.label}
        </span>
        {props.ports ? <span data-ports className="shrink-0 rounded border px-1 text-[length:var(--chat-caption-size)]">{props.ports}</span> : null}
        {props.goal && !flags.tight ? (
          <span data-goal className="flex min-w-0 items-center gap-1 text-[length:var(--chat-ui-size)]">
            <span className="truncate">Goal: {props.goal}</span>
            {props.observer ? null : (
              <Button size="xs" variant="ghost" aria-label="Clear the goal" onClick={props.onClearGoal}>
                Clear
              </Button>
            )}
          </span>
        ) : null}
        <PresenceList rows={props.presence} collapsed={flags.tighter} />
        {props.truncated ? (
          <span data-truncated title="The connection dropped during this reply, so part of it can't be shown." className="shrink-0 text-[length:var(--chat-ui-size)]">
            Part of this reply is missing
          </span>
        ) : null}
        {props.showRetry ? (
          <Button size="xs" variant="outline" onClick={props.onRetry}>
            Retry
          </Button>
        ) : null}
        {props.showObserving ? (
          <span data-observing title="Observing this session" className="flex shrink-0 items-center gap-1 text-[length:var(--chat-ui-size)]">
            {flags.tight ? null : <span>Observing</span>}
            {props.canTakeControl ? (
              <Button size="xs" variant="outline" onClick={props.onTakeControl}>
                Take control
              </Button>
            ) : null}
          </span>
        ) : null}
        <span className="ml-auto shrink-0">{props.menu}</span>
      </div>
    </header>
  );
}
