// One row of the transcript, drawn from its row model: it re-renders only when that model changes.
import { memo, useEffect, useState, useSyncExternalStore, type ReactNode } from "react";

import { cn } from "../../ui/index.ts";
import { answerText } from "../transcript/system-event-text.ts";
import type { SystemEvent } from "../transcript/transcript-message.ts";
import { DelegationPromptRow } from "../session/DelegatedTasks.tsx";
import { Divider, TurnSeparator } from "./dividers.tsx";
import { MetaRow } from "./meta-row.tsx";
import { rendererFor } from "./part-renderers.tsx";
import { createdAtOf, customOf, eventOf, isRunning, partsOf, stringField, textsOf } from "./record-fields.ts";
import { useRowEnvironment } from "./row-environment.tsx";
import type { RowModel } from "./row-plan.ts";
import type { RowPlanStore } from "./row-plan-store.ts";
import { elapsedText } from "./row-texts.ts";

const TICK_MS = 1_000;
const SLOW_WAKE_MS = 90_000;

function useTicking(since: number | null, now: () => number): number | null {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (since === null) return;
    const timer = setInterval(() => setTick((tick) => tick + 1), TICK_MS);
    return () => clearInterval(timer);
  }, [since]);
  return since === null ? null : Math.max(0, now() - since);
}

function ThinkingIndicator() {
  const environment = useRowEnvironment();
  const elapsed = useTicking(environment.turnStartedAt, environment.now);
  const shown = elapsed !== null && elapsed >= 1_000 ? elapsedText(elapsed) : "";
  if (environment.asleep && environment.waking) {
    const slow = elapsed !== null && elapsed > SLOW_WAKE_MS;
    const label =
      `Waking the sandbox${shown ? ` for ${shown}` : ""}${slow ? ", taking longer than usual" : ""}` +
      `${environment.wakeLabel ? `: ${environment.wakeLabel.toLowerCase()}` : ""}. ${environment.agentName} starts on your message once it is up.`;
    return (
      <div role="status" aria-label={label} data-wake-indicator className="text-muted-foreground flex items-center gap-2">
        <span aria-hidden className="size-3 animate-spin rounded-full border-2 border-current border-t-transparent" />
        <span>{environment.wakeLabel || "Waking the sandbox"}</span>
        {shown ? <span>{shown}</span> : null}
        {slow ? <span>Taking longer than usual</span> : null}
      </div>
    );
  }
  return (
    <div role="status" aria-label={`${environment.agentName}: thinking${shown ? ` for ${shown}` : ""}`} data-thinking-indicator className="text-muted-foreground flex items-center gap-2">
      <span aria-hidden data-state="solving" className="size-3 animate-pulse rounded-full bg-current" />
      <span className="animate-pulse">Thinking</span>
      {elapsed !== null ? <span>{elapsedText(elapsed)}</span> : null}
    </div>
  );
}

function Parts({ row }: { row: RowModel }) {
  const environment = useRowEnvironment();
  const parts = partsOf(row.record);
  const running = isRunning(row.record);
  if (parts.length === 0 && running) return <ThinkingIndicator />;
  return (
    <div className="flex flex-col gap-[var(--chat-part-gap)]">
      {parts.map((part, index) => {
        const Renderer = rendererFor(environment.parts, String((part as { type?: unknown }).type ?? ""));
        return Renderer ? <Renderer key={index} part={part} record={row.record} running={running} /> : null;
      })}
    </div>
  );
}

function UserBubble({ row }: { row: RowModel }) {
  const environment = useRowEnvironment();
  const custom = customOf(row.record);
  const author = stringField(custom, "authorUserId");
  const teammate = author !== undefined && author !== environment.me;
  const name = teammate ? (environment.personName(author) ?? stringField(custom, "authorEmail") ?? "A teammate") : "You";
  const time = createdAtOf(row.record);
  const attachments = partsOf(row.record).filter((part) => part.type !== "text");
  return (
    <div className="flex flex-col items-end gap-1 pl-[var(--chat-user-min-gutter)]">
      {environment.shared || teammate ? (
        <div data-byline className="text-muted-foreground text-[length:var(--chat-caption-size)]">
          {name}
          {time ? ` · ${time.getHours().toString().padStart(2, "0")}:${time.getMinutes().toString().padStart(2, "0")}` : ""}
        </div>
      ) : null}
      <div aria-label={teammate ? `Message from ${name}` : "Your message"} className="bg-secondary rounded-[var(--chat-card-radius)] px-3 py-2 whitespace-pre-wrap break-words">
        {textsOf(row.record).join("\n")}
      </div>
      {attachments.map((part, index) => {
        const Renderer = rendererFor(environment.parts, String(part.type));
        return Renderer ? <Renderer key={index} part={part} record={row.record} running={false} /> : null;
      })}
    </div>
  );
}

function WorkflowStageRow({ row }: { row: RowModel }) {
  const [open, setOpen] = useState(false);
  const [narrow, setNarrow] = useState(() => typeof matchMedia === "function" && matchMedia("(max-width: 420px)").matches);
  useEffect(() => {
    if (typeof matchMedia !== "function") return;
    const query = matchMedia("(max-width: 420px)");
    const changed = () => setNarrow(query.matches);
    query.addEventListener("change", changed);
    return () => query.removeEventListener("change", changed);
  }, []);
  return (
    <div data-workflow-stage className="flex flex-col gap-2">
      <Divider kind="event" label={row.label ?? ""} />
      <button type="button" aria-expanded={open} className="text-muted-foreground self-center text-[length:var(--chat-ui-size)]" onClick={() => setOpen((value) => !value)}>
        {open ? "Hide the prompt" : narrow ? "Show prompt" : "Show what the agent received"}
      </button>
      {open ? <div className="bg-muted rounded-[var(--chat-card-radius)] px-3 py-2 whitespace-pre-wrap">{textsOf(row.record).join("\n")}</div> : null}
    </div>
  );
}

const TONES = { info: "border-sky-500/40 bg-sky-500/10", warning: "border-amber-500/40 bg-amber-500/10", error: "border-red-500/40 bg-red-500/10" } as const;

function NoteRow({ row, children }: { row: RowModel; children?: ReactNode }) {
  const tone = stringField(customOf(row.record), "tone");
  const kind = tone === "info" || tone === "error" ? tone : "warning";
  return (
    <div role="note" data-tone={kind} className={cn("rounded-[var(--chat-card-radius)] border px-3 py-2", TONES[kind])}>
      {children ?? <div className="whitespace-pre-wrap">{textsOf(row.record).join("\n")}</div>}
    </div>
  );
}

function QuestionRecord({ row }: { row: RowModel }) {
  const event = eventOf(customOf(row.record)) as unknown as Extract<SystemEvent, { kind: "question_answered" }>;
  return (
    <div role="note" aria-label="Question from the agent" className="rounded-[var(--chat-card-radius)] border px-3 py-2">
      <div className="text-muted-foreground">The agent asked</div>
      <div>{String(event.question ?? "")}</div>
      <div>{event.outcome === "answered" ? `Answer: ${String(event.answer ?? "")}` : answerText(event)}</div>
    </div>
  );
}

function roleAttribute(row: RowModel): "user" | "assistant" | "system" {
  return row.record.role === "user" ? "user" : row.record.role === "system" ? "system" : "assistant";
}

function RowBody({ row }: { row: RowModel }) {
  switch (row.kind) {
    case "account-moved":
      return <Divider kind="event" label={row.label ?? ""} />;
    case "workflow-stage":
      return <WorkflowStageRow row={row} />;
    case "delegation":
      return <DelegationPromptRow row={row} fallback={<NoteRow row={row} />} />;
    case "user":
      return (
        <>
          <UserBubble row={row} />
          {row.meta ? <MetaRow record={row.record} editForkId={row.editForkId} actionsShown={row.actionsShown} /> : null}
        </>
      );
    case "usage-limit":
      return (
        <>
          <div role="note" data-usage-limit className={cn("rounded-[var(--chat-card-radius)] border px-3 py-2", TONES.warning)}>
            <Parts row={row} />
          </div>
          {row.meta ? <MetaRow record={row.record} editForkId={undefined} actionsShown={row.actionsShown} /> : null}
        </>
      );
    case "assistant":
      return (
        <>
          {row.agentDivider ? <Divider kind="agent" label={row.agentDivider} /> : null}
          <Parts row={row} />
          {row.turnSeparator ? <TurnSeparator label={row.turnSeparator.label} /> : null}
          {row.meta ? <MetaRow record={row.record} editForkId={undefined} actionsShown={row.actionsShown} /> : null}
        </>
      );
    case "question":
      return <QuestionRecord row={row} />;
    case "event":
      return <Divider kind="event" label={row.label ?? ""} />;
    case "note":
      return <NoteRow row={row} />;
  }
}

export const TranscriptRow = memo(function TranscriptRow({ id, store }: { id: string; store: RowPlanStore }) {
  const row = useSyncExternalStore(store.subscribe, () => store.row(id));
  if (!row) return null;
  return (
    <div data-chat-row data-message-id={row.id} data-message-role={roleAttribute(row)} className="group/row flex flex-col gap-[var(--chat-part-gap)] pb-[var(--chat-row-gap)]">
      <RowBody row={row} />
      {row.historyDivider ? <Divider kind="history" label={row.historyDivider} /> : null}
    </div>
  );
});
