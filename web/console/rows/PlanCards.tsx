// Plans in the transcript: the review card, the plan card with its progress, the one-line
// updates of later snapshots, and the step bar above the composer.
import { useEffect, useMemo, useState } from "react";

import { Button, cn, Progress } from "../../ui/index.ts";
import type { PermissionOption } from "../chat/acp-events.ts";
import { MarkdownView } from "../rendering/MarkdownView.tsx";
import { useSessionViewContext } from "../session/SessionViewContext.tsx";
import type { PlanReviewDecision } from "../transcript/plan-review-outcome.ts";
import { AttentionCard } from "./AttentionCard.tsx";
import {
  approveNote,
  compareLines,
  currentStep,
  doneCount,
  entryElapsed,
  isMarkdownPlan,
  ITEM_LABELS,
  itemStatus,
  markdownStepCount,
  planCountText,
  planElapsed,
  PlanTexts,
  planReviewText,
  planUpdate,
  reviewCountText,
  reviewStatus,
  STALE_NOTES,
  stepsWord,
  stepWindow,
  updateToggleText,
  type ItemStatus,
  type PlanEntryView,
  type PlanProgressModel,
  type PlanStale,
  type ReviewStatus,
} from "./plan-model.ts";
import { elapsedText } from "./row-texts.ts";

const STATUS_MARKS: Readonly<Record<ItemStatus, string>> = { done: "✓", active: "●", pending: "○", failed: "✗" };

function StatusIcon({ status }: { status: ItemStatus }) {
  return (
    <span role="img" aria-label={ITEM_LABELS[status]} data-item-status={status} className={cn("inline-flex w-4 shrink-0 justify-center", status === "failed" && "text-destructive", status === "done" && "text-success")}>
      {STATUS_MARKS[status]}
    </span>
  );
}

function useTicker(active: boolean, now: () => number, every = 1_000): number {
  const [time, setTime] = useState(now);
  useEffect(() => {
    if (!active) return;
    setTime(now());
    const timer = setInterval(() => setTime(now()), every);
    return () => clearInterval(timer);
  }, [active, now, every]);
  return active ? time : now();
}

function PlanItems({ entries, plan, now }: { entries: readonly PlanEntryView[]; plan: PlanProgressModel; now: number }) {
  return (
    <ol className="flex flex-col gap-1">
      {entries.map((entry, index) => {
        const status = itemStatus(entry, plan.failed, plan.stale);
        const elapsed = entryElapsed(plan.timing, entry.content, now);
        return (
          <li key={`${index}:${entry.content}`} data-plan-item={status} className="flex items-start gap-2">
            <StatusIcon status={status} />
            <span className={cn("min-w-0 flex-1", status === "done" && "text-muted-foreground line-through")}>{entry.content}</span>
            {elapsed !== undefined ? <span className="text-muted-foreground tabular-nums text-[length:var(--chat-caption-size)]">{elapsedText(elapsed)}</span> : null}
          </li>
        );
      })}
    </ol>
  );
}

function progressVariant(entries: readonly PlanEntryView[], plan: PlanProgressModel, staleWarning: boolean) {
  if (plan.failed) return "destructive" as const;
  if (entries.length > 0 && doneCount(entries) === entries.length) return "success" as const;
  return staleWarning && plan.stale ? ("warning" as const) : ("default" as const);
}

export function PlanCard({ entries, plan, title = "Plan" }: { entries: readonly PlanEntryView[]; plan: PlanProgressModel; title?: string }) {
  const context = useSessionViewContext();
  const [open, setOpen] = useState(true);
  const now = useTicker(entries.some((entry) => entry.status === "in_progress") && !plan.stale, context.now);
  return (
    <section data-plan-card className="rounded-[var(--chat-card-radius)] border px-3 py-2">
      <button type="button" aria-expanded={open} className="flex w-full items-center gap-2 text-left" onClick={() => setOpen((value) => !value)}>
        <span className="font-medium">{title}</span>
        <span className="text-muted-foreground text-[length:var(--chat-caption-size)]">{planCountText(entries, open, plan.stale)}</span>
        {plan.revision > 1 ? <span className="text-muted-foreground text-[length:var(--chat-caption-size)]">{`rev ${plan.revision}`}</span> : null}
      </button>
      <Progress className="my-2" size="sm" variant={progressVariant(entries, plan, false)} value={entries.length === 0 ? 0 : (doneCount(entries) / entries.length) * 100} aria-label="Plan progress" />
      {open ? (
        <>
          {plan.stale ? <p className="text-warning text-[length:var(--chat-caption-size)]">{STALE_NOTES[plan.stale]}</p> : null}
          <PlanItems entries={entries} plan={plan} now={now} />
        </>
      ) : null}
    </section>
  );
}

export function PlanUpdateLine({ previous, next, plan, latest }: { previous: readonly PlanEntryView[]; next: readonly PlanEntryView[]; plan: PlanProgressModel; latest: boolean }) {
  const context = useSessionViewContext();
  const [open, setOpen] = useState(false);
  const update = planUpdate(previous, next, { failed: latest && plan.failed, timing: plan.timing });
  return (
    <div data-plan-update={update.kind} className="flex flex-col gap-1">
      <div className="flex items-center gap-2 text-[length:var(--chat-ui-size)]">
        <span className="text-muted-foreground">{update.sentence}</span>
        <button type="button" aria-expanded={open} className="underline" onClick={() => setOpen((value) => !value)}>
          {updateToggleText(update.kind, open)}
        </button>
      </div>
      {open ? (
        update.kind === "revised" ? (
          <ol className="flex flex-col gap-0.5" data-plan-compare>
            {compareLines(previous, next).map((line, index) => (
              <li key={`${index}:${line.content}`} data-compare={line.mark} className={cn(line.mark === "added" && "text-success", line.mark === "removed" && "text-destructive line-through")}>
                {line.content}
              </li>
            ))}
          </ol>
        ) : (
          <PlanItems entries={next} plan={plan} now={context.now()} />
        )
      ) : null}
    </div>
  );
}

/** A data-plan part: the first snapshot draws the plan card, later ones a one-line update. */
export function PlanPart({ entries }: { entries: readonly PlanEntryView[] }) {
  const { plan } = useSessionViewContext();
  const snapshots = plan.snapshots as readonly (readonly PlanEntryView[])[];
  const index = snapshots.indexOf(entries);
  const known = index >= 0;
  const latest = snapshots.at(-1) ?? entries;
  if (!known || index === 0) {
    const shown = known ? latest : entries;
    if (shown.length === 0) return null;
    if (isMarkdownPlan(shown)) return <PlanReviewCard title="Plan" entries={shown} status="draft" />;
    return <PlanCard entries={shown} plan={plan} />;
  }
  return <PlanUpdateLine previous={snapshots[index - 1]!} next={entries} plan={plan} latest={index === snapshots.length - 1} />;
}

export interface PlanReviewCardProps {
  readonly title?: string;
  readonly markdown?: string;
  readonly entries: readonly PlanEntryView[];
  readonly status: ReviewStatus;
  readonly review?: {
    readonly key: string;
    readonly options: readonly PermissionOption[];
    readonly sending: boolean;
    readonly error?: string;
    readonly quoted: boolean;
  };
  readonly defaultOpen?: boolean;
}

export function PlanReviewCard({ title = "Implementation plan", markdown, entries, status, review, defaultOpen }: PlanReviewCardProps) {
  const context = useSessionViewContext();
  const pending = status === "reviewing" && review !== undefined;
  const opensItself = pending && !review.quoted;
  const [open, setOpen] = useState(defaultOpen ?? opensItself);
  // A review that turns pending after the card appeared (its channel back after a drop) opens as a new one does.
  const [openedItself, setOpenedItself] = useState(opensItself);
  if (opensItself !== openedItself) {
    setOpenedItself(opensItself);
    if (opensItself && defaultOpen === undefined) setOpen(true);
  }
  const text = planReviewText(markdown, entries);
  // The count is of the steps the body draws: those of its markdown when it draws markdown.
  const steps = useMemo(() => (text !== "" ? markdownStepCount(text) : entries.length), [text, entries.length]);
  if (text === "" && entries.length === 0) return null;
  const count = reviewCountText(steps, status);
  const body = open ? (
    text !== "" ? (
      <MarkdownView text={text} />
    ) : (
      <PlanItems entries={entries} plan={context.plan as PlanProgressModel} now={context.now()} />
    )
  ) : null;
  const decide = (decision: PlanReviewDecision) => {
    if (!review || review.sending || !context.canAnswer) return;
    context.respondPlanReview(review.key, decision);
    if (decision === "request_changes") context.focusComposer(PlanTexts.changesHint);
    if (decision === "discard") context.focusComposer(PlanTexts.insteadHint);
  };
  const header = (
    <button type="button" aria-expanded={open} className="flex w-full items-center gap-2 text-left" onClick={() => setOpen((value) => !value)}>
      <span className="font-medium">{title}</span>
      <span className="text-muted-foreground text-[length:var(--chat-caption-size)]">{count}</span>
    </button>
  );
  if (!pending) {
    return (
      <section data-plan-review={status} className="rounded-[var(--chat-card-radius)] border px-3 py-2">
        {header}
        {body}
      </section>
    );
  }
  const note = approveNote(review.options);
  const disabled = review.sending || !context.canAnswer;
  return (
    <AttentionCard
      tone="plan"
      title={header}
      label={title}
      spokenTitle={title}
      className="ring-2 ring-primary/40"
      actions={
        <>
          <Button size="sm" disabled={disabled} onClick={() => decide("approve")}>
            {review.sending ? PlanTexts.applying : PlanTexts.approve}
          </Button>
          <Button variant="outline" size="sm" disabled={disabled} onClick={() => decide("request_changes")}>
            {PlanTexts.requestChanges}
          </Button>
          <Button variant="ghost" size="sm" disabled={disabled} onClick={() => decide("discard")}>
            {PlanTexts.discard}
          </Button>
        </>
      }
      hint={note}
    >
      <div data-plan-review={status}>{body}</div>
      {review.error ? (
        <p role="alert" className="text-destructive text-[length:var(--chat-caption-size)]">
          {review.error}
        </p>
      ) : null}
    </AttentionCard>
  );
}

export interface PlanReviewData {
  readonly key: string;
  readonly title?: string;
  readonly markdown?: string;
  readonly quoted?: boolean;
  readonly entries?: readonly PlanEntryView[];
  readonly options?: readonly PermissionOption[];
  readonly state?: string;
  readonly error?: string;
}

/** The review row of a data-plan-review part. */
export function PlanReviewRow({ data }: { data: PlanReviewData }) {
  const context = useSessionViewContext();
  const entries = Array.isArray(data.entries) ? data.entries : [];
  const pending = data.state === "pending" || data.state === "sending" || data.state === "failed";
  const status = reviewStatus({ pending, supported: context.canAnswer }, entries);
  return (
    <PlanReviewCard
      {...(data.title ? { title: data.title } : {})}
      {...(data.markdown ? { markdown: data.markdown } : {})}
      entries={entries}
      status={status}
      review={{
        key: data.key,
        options: Array.isArray(data.options) ? data.options : [],
        sending: data.state === "sending",
        quoted: data.quoted === true,
        ...(data.state === "failed" && data.error ? { error: data.error } : {}),
      }}
    />
  );
}

// ---- the step bar above the composer ----

export function planBarTitle(entries: readonly PlanEntryView[], stale: PlanStale, failed: boolean): string {
  const done = doneCount(entries);
  if (stale) return `Plan · ${done} of ${entries.length} marked done`;
  const current = currentStep(entries);
  if (current < 0) return `All ${entries.length} steps done`;
  return `Step ${current + 1} of ${entries.length}${failed && entries[current]?.status === "in_progress" ? " failed" : ""}`;
}

export function PlanStepBar() {
  const context = useSessionViewContext();
  const plan = context.plan as PlanProgressModel;
  const entries = (plan.snapshots.at(-1) ?? []) as readonly PlanEntryView[];
  const [open, setOpen] = useState(false);
  const [all, setAll] = useState(false);
  const running = entries.some((entry) => entry.status === "in_progress") && !plan.stale && !plan.failed;
  const now = useTicker(running, context.now);
  useEffect(() => {
    if (!open) return;
    // Capture, so the bar closes before the composer or the page act on the key.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [open]);
  if (entries.length === 0) return null;
  const current = currentStep(entries);
  const step = current >= 0 ? entries[current] : undefined;
  const stepStatus = step ? itemStatus(step, plan.failed, plan.stale) : "done";
  const total = planElapsed(entries, plan.timing);
  const { start, end } = all ? { start: 0, end: entries.length } : stepWindow(entries.length, Math.max(0, current));
  const hidden = entries.length - (end - start);
  const elapsed = step ? entryElapsed(plan.timing, step.content, now) : undefined;
  return (
    <div data-plan-step-bar={open ? "open" : "closed"} className="rounded-[var(--chat-card-radius)] border px-3 py-1.5">
      <button type="button" aria-expanded={open} className="flex w-full items-center gap-2 text-left text-[length:var(--chat-ui-size)]" onClick={() => setOpen((value) => !value)}>
        {open ? (
          <>
            <span className="font-medium">Plan</span>
            <span className="text-muted-foreground">{`${doneCount(entries)} of ${entries.length} done${total !== undefined ? ` · ${elapsedText(total)}` : ""}`}</span>
          </>
        ) : (
          <>
            <StatusIcon status={stepStatus} />
            <span className="font-medium">{planBarTitle(entries, plan.stale, plan.failed)}</span>
            {!plan.stale && step ? <span className="min-w-0 flex-1 truncate">{step.content}</span> : null}
            {!plan.stale && elapsed !== undefined ? <span className="text-muted-foreground tabular-nums">{elapsedText(elapsed)}</span> : null}
          </>
        )}
        {plan.stale ? <span className="text-warning text-[length:var(--chat-caption-size)]">{STALE_NOTES[plan.stale]}</span> : null}
      </button>
      {open ? (
        <div className="mt-1">
          <PlanItems entries={entries.slice(start, end)} plan={plan} now={now} />
          {hidden > 0 ? (
            <button type="button" className="text-[length:var(--chat-caption-size)] underline" onClick={() => setAll(true)}>
              {`+ ${hidden} more`}
            </button>
          ) : null}
        </div>
      ) : (
        <Progress className="mt-1" size="xs" variant={progressVariant(entries, plan, true)} value={(doneCount(entries) / entries.length) * 100} aria-label="Plan progress" />
      )}
    </div>
  );
}

export { stepsWord };
