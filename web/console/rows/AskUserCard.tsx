// The agent's question: lettered options, a text field that wins over them, and paging through
// the fields of a form with the answers kept by field id.
import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";

import { Button, cn } from "../../ui/index.ts";
import { isTypingTarget } from "../../ui/hooks/use-keyboard-shortcuts.ts";
import type { AskUserAnswer } from "../chat/acp-events.ts";
import { useSessionViewContext } from "../session/SessionViewContext.tsx";
import { AttentionCard } from "./AttentionCard.tsx";

export interface AskField {
  readonly id: string;
  readonly question: string;
  readonly options: readonly string[];
  readonly multiSelect: boolean;
}

export interface AskUserData {
  readonly key: string;
  readonly question: string;
  readonly options: readonly string[];
  readonly fields?: readonly AskField[];
  readonly state: string;
  readonly answer?: string;
  readonly error?: string;
}

/** A to Z, then numbers from 27. */
export function optionMark(index: number): string {
  return index < 26 ? String.fromCharCode(65 + index) : String(index + 1);
}

/** The option a key names, for letters A to Z. */
export function optionForKey(key: string, count: number): number | undefined {
  if (!/^[a-z]$/i.test(key)) return undefined;
  const index = key.toUpperCase().charCodeAt(0) - 65;
  return index < count ? index : undefined;
}

export function askDescription(field: Pick<AskField, "options" | "multiSelect">): string {
  if (field.options.length === 0) return "Type an answer to continue the session.";
  return field.multiSelect ? "Choose one or more answers to continue the session." : "Choose an answer to continue the session.";
}

export function askPlaceholder(paged: boolean, hasOptions: boolean): string {
  if (paged) return "Or type a different answer…";
  return hasOptions ? "Or type a different answer — Enter to send" : "Type your answer — Enter to send";
}

type FieldAnswer = string | readonly string[];

interface Draft {
  readonly chosen: readonly number[];
  readonly typed: string;
}

const EMPTY_DRAFT: Draft = { chosen: [], typed: "" };

/** Typed text wins over chosen options; nothing chosen and nothing typed is no answer. */
export function draftAnswer(field: AskField, draft: Draft): FieldAnswer | undefined {
  if (draft.typed.trim() !== "") return draft.typed.trim();
  const picked = draft.chosen.map((index) => field.options[index]).filter((option): option is string => option !== undefined);
  if (picked.length === 0) return undefined;
  return field.multiSelect ? picked : picked[0];
}

export function fieldsOf(data: AskUserData): AskField[] {
  if (Array.isArray(data.fields) && data.fields.length > 0) return [...data.fields];
  return [{ id: "", question: data.question, options: Array.isArray(data.options) ? data.options : [], multiSelect: false }];
}

/** What one submit sends: the single answer, or the form's answers by field id. */
export function formAnswer(fields: readonly AskField[], answers: ReadonlyMap<string, FieldAnswer>): AskUserAnswer | undefined {
  if (fields.length === 1) return answers.get(fields[0]!.id);
  const result: Record<string, FieldAnswer> = {};
  for (const field of fields) {
    const answer = answers.get(field.id);
    if (answer !== undefined) result[field.id] = answer;
  }
  return result;
}

const shownAnswer = (answer: AskUserAnswer): string =>
  typeof answer === "string" ? answer : Array.isArray(answer) ? answer.join(", ") : "";

export function AskUserCard({ data }: { data: AskUserData }) {
  const context = useSessionViewContext();
  const fields = fieldsOf(data);
  const paged = fields.length > 1;
  const [page, setPage] = useState(0);
  const [drafts, setDrafts] = useState<ReadonlyMap<string, Draft>>(new Map());
  const [blocked, setBlocked] = useState("");
  const [sentText, setSentText] = useState<string | undefined>(undefined);
  const field = fields[Math.min(page, fields.length - 1)]!;
  const draft = drafts.get(field.id) ?? EMPTY_DRAFT;
  const questionId = useId();
  const sending = data.state === "sending";
  const live = data.state === "pending" || data.state === "failed";

  const setDraft = (next: Draft) => setDrafts((all) => new Map(all).set(field.id, next));
  const answersNow = (extra?: Draft): Map<string, FieldAnswer> => {
    const answers = new Map<string, FieldAnswer>();
    for (const each of fields) {
      const answer = draftAnswer(each, each.id === field.id && extra ? extra : (drafts.get(each.id) ?? EMPTY_DRAFT));
      if (answer !== undefined) answers.set(each.id, answer);
    }
    return answers;
  };
  const submit = (extra?: Draft) => {
    if (!live) return;
    const reason = context.answerBlockedReason ?? (context.canAnswer ? "" : "This session has ended.");
    if (reason !== "") {
      setBlocked(reason);
      return;
    }
    const answer = formAnswer(fields, answersNow(extra));
    if (answer === undefined) return;
    setBlocked("");
    setSentText(paged ? undefined : shownAnswer(answer));
    context.respondAskUser(data.key, answer);
  };
  const forward = (extra?: Draft) => {
    if (page < fields.length - 1) setPage(page + 1);
    else submit(extra);
  };
  const choose = (index: number, clicked = false) => {
    if (!live) return;
    const chosen = field.multiSelect ? (draft.chosen.includes(index) ? draft.chosen.filter((each) => each !== index) : [...draft.chosen, index]) : [index];
    const next = { chosen, typed: "" };
    setDraft(next);
    if (clicked && !paged && !field.multiSelect) submit(next);
  };
  const hasAnswer = draftAnswer(field, draft) !== undefined;

  const latest = useRef({ choose, forward, hasAnswer, page, count: fields.length, options: field.options.length });
  latest.current = { choose, forward, hasAnswer, page, count: fields.length, options: field.options.length };
  useEffect(() => {
    if (!live) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.defaultPrevented || event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return;
      if (isTypingTarget(event.target) || isTypingTarget(document.activeElement)) return;
      const now = latest.current;
      const option = optionForKey(event.key, now.options);
      if (option !== undefined) {
        event.preventDefault();
        now.choose(option);
      } else if (event.key === "Enter" && now.hasAnswer) {
        event.preventDefault();
        now.forward();
      } else if (event.key === "ArrowLeft" && now.page > 0) {
        setPage(now.page - 1);
      } else if (event.key === "ArrowRight" && now.page < now.count - 1) {
        setPage(now.page + 1);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [live]);

  const onTextKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      forward();
    }
  };
  const sentAnswer = data.answer ?? sentText;
  const chosenShown = (option: string, index: number) =>
    sending && sentAnswer !== undefined ? sentAnswer.split(", ").includes(option) : draft.typed.trim() === "" && draft.chosen.includes(index);

  return (
    <AttentionCard
      tone="question"
      title={<span id={questionId}>{field.question}</span>}
      label="Agent question"
      spokenTitle={field.question}
      subtitle={`${askDescription(field)}${paged ? ` ${page + 1} of ${fields.length}` : ""}`}
    >
      <fieldset aria-label="Agent question" aria-labelledby={questionId} className="flex min-w-0 flex-col gap-2" data-ask-user>
        {field.options.length > 0 ? (
          <div role={field.multiSelect ? "group" : "radiogroup"} className="flex flex-col gap-1">
            {field.options.map((option, index) => {
              const on = chosenShown(option, index);
              return (
                <button
                  key={`${index}:${option}`}
                  type="button"
                  role={field.multiSelect ? "checkbox" : "radio"}
                  aria-checked={on}
                  aria-label={`Answer: ${option}`}
                  disabled={!live}
                  className={cn("flex items-start gap-2 rounded border px-2 py-1 text-left", on && "border-primary bg-primary/10")}
                  onClick={() => choose(index, true)}
                >
                  <kbd aria-hidden className="font-mono text-[length:var(--chat-caption-size)]">{optionMark(index)}</kbd>
                  <span>{option}</span>
                </button>
              );
            })}
          </div>
        ) : null}
        <textarea
          aria-label="Type an answer"
          rows={Math.min(4, Math.max(1, draft.typed.split("\n").length))}
          placeholder={askPlaceholder(paged, field.options.length > 0)}
          value={draft.typed}
          disabled={!live}
          className="w-full resize-none rounded border bg-background px-2 py-1"
          onChange={(event) => setDraft({ chosen: [], typed: event.target.value })}
          onKeyDown={onTextKey}
        />
        {paged ? (
          <div className="flex flex-wrap items-center gap-2" data-ask-pager>
            <Button variant="outline" size="sm" disabled={page === 0 || !live} onClick={() => setPage(page - 1)}>
              Previous question
            </Button>
            <Button variant="outline" size="sm" disabled={page >= fields.length - 1 || !live} onClick={() => setPage(page + 1)}>
              Next question
            </Button>
            <Button variant="ghost" size="sm" disabled={fields.length <= 1 || !live} onClick={() => forward()}>
              Skip
            </Button>
            <Button size="sm" disabled={!live} onClick={() => forward()}>
              {page < fields.length - 1 ? "Next" : "Submit"}
              <span aria-hidden> ↵</span>
            </Button>
            {page < fields.length - 1 ? <span className="text-muted-foreground text-[length:var(--chat-caption-size)]">{`Next: ${fields[page + 1]!.question}`}</span> : null}
          </div>
        ) : null}
        {sending ? (
          <p role="status" className="text-muted-foreground text-[length:var(--chat-caption-size)]">
            {sentAnswer ? `Sending “${sentAnswer}” to the agent…` : "Sending your answer to the agent…"}
          </p>
        ) : null}
        {blocked ? (
          <p role="alert" className="text-destructive text-[length:var(--chat-caption-size)]">
            {blocked}
          </p>
        ) : data.state === "failed" && data.error ? (
          <p role="alert" className="text-destructive text-[length:var(--chat-caption-size)]">
            {data.error}
          </p>
        ) : null}
      </fieldset>
    </AttentionCard>
  );
}
