// The messages waiting to reach the agent, with the running prompt above them.
import type { ReactNode } from "react";

import { cn } from "../../ui/lib/cn.ts";
import { ComposerTexts as T } from "./composer-texts.ts";

export interface QueueItem {
  readonly id: string;
  readonly text: string;
  readonly status: "queued" | "sending" | "failed";
  readonly error?: string;
  readonly author?: string;
  readonly avatar?: ReactNode;
  readonly editable?: boolean;
  readonly actionable?: boolean;
}

export interface MessageQueueProps {
  readonly running?: string;
  readonly queued: readonly QueueItem[];
  readonly paused?: boolean;
  readonly delivery?: string;
  readonly label?: string;
  readonly onCancel?: (id: string) => void;
  readonly onRetry?: (id: string) => void;
  readonly onSendNow?: (id: string) => void;
  readonly onEdit?: (id: string) => void;
  readonly onMove?: (id: string, direction: "earlier" | "later") => void;
}

function oneLine(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

function RowAction({ show, label, tooltip, onClick, disabled, children }: {
  readonly show: boolean;
  readonly label: string;
  readonly tooltip: string;
  readonly onClick: () => void;
  readonly disabled?: boolean;
  readonly children: ReactNode;
}) {
  // A missing action keeps its place so the rows line up.
  if (!show) return <span className="inline-block size-6" aria-hidden="true" />;
  return (
    <button type="button" className="inline-flex size-6 items-center justify-center rounded text-xs disabled:opacity-40" title={tooltip} aria-label={label} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

export function MessageQueue({ running, queued, paused = false, delivery = T.sendsWhenTurnEnds, label, onCancel, onRetry, onSendNow, onEdit, onMove }: MessageQueueProps) {
  const waiting = queued.filter((item) => item.status !== "failed").length;
  const movable = onMove !== undefined && queued.length > 1;
  return (
    <section data-slot="message-queue" aria-label={label} className="flex flex-col gap-1 rounded-lg border border-border px-2 py-1.5 text-sm">
      {running ? (
        <div className="flex items-center gap-2 text-muted-foreground">
          <span className="size-2 animate-pulse rounded-full bg-primary" aria-hidden="true" />
          <span className="min-w-0 flex-1 truncate">{running}</span>
          <span className="text-xs">{T.queueRunning}</span>
        </div>
      ) : null}
      {waiting > 0 ? (
        <div className="text-xs text-muted-foreground">
          {T.upNext(waiting)} · {paused ? T.queuePaused : delivery}
        </div>
      ) : null}
      <ol className="flex flex-col gap-1">
        {queued.map((item, index) => {
          const quoted = `“${oneLine(item.text)}”`;
          const actionable = item.actionable !== false;
          const editable = item.editable !== false;
          const sending = item.status === "sending";
          const failed = item.status === "failed";
          return (
            <li key={item.id} className="flex items-center gap-2" data-status={item.status}>
              <span className="flex size-6 shrink-0 items-center justify-center text-xs text-muted-foreground">{item.avatar ?? index + 1}</span>
              <div className="min-w-0 flex-1">
                <div className="truncate">{oneLine(item.text)}</div>
                {item.author ? <div className="truncate text-xs text-muted-foreground">{item.author}</div> : null}
                {failed ? (
                  <div className="text-xs text-destructive">
                    {T.notSent}
                    {item.error ? ` — ${item.error}` : ""}
                  </div>
                ) : sending ? (
                  <div className="text-xs text-muted-foreground">{T.sending}</div>
                ) : null}
              </div>
              <div className={cn("flex items-center gap-0.5")}>
                <RowAction show={movable} label={`${T.moveEarlier}: ${quoted}`} tooltip={T.moveEarlier} disabled={index === 0} onClick={() => onMove?.(item.id, "earlier")}>
                  ↑
                </RowAction>
                <RowAction show={movable} label={`${T.moveLater}: ${quoted}`} tooltip={T.moveLater} disabled={index === queued.length - 1} onClick={() => onMove?.(item.id, "later")}>
                  ↓
                </RowAction>
                <RowAction show={failed && onRetry !== undefined} label={`${T.retry}: ${quoted}`} tooltip={T.sendAgain} onClick={() => onRetry?.(item.id)}>
                  ↻
                </RowAction>
                <RowAction show={editable && actionable && !sending && onEdit !== undefined} label={`${T.edit}: ${quoted}`} tooltip={T.edit} onClick={() => onEdit?.(item.id)}>
                  ✎
                </RowAction>
                <RowAction show={actionable && !failed && !sending && onSendNow !== undefined} label={`${T.sendNow}: ${quoted}`} tooltip={T.sendNow} onClick={() => onSendNow?.(item.id)}>
                  ➤
                </RowAction>
                <RowAction show={actionable && !sending && onCancel !== undefined} label={`${T.remove}: ${quoted}`} tooltip={T.remove} onClick={() => onCancel?.(item.id)}>
                  ×
                </RowAction>
              </div>
            </li>
          );
        })}
      </ol>
    </section>
  );
}
