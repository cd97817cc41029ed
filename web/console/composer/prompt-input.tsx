// The message-box primitive: a form whose parts (body, text area, tools, actions, submit) share
// its context. The owner keeps the text, the queue and the clearing after a send.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type FormEvent,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactNode,
  type RefObject,
} from "react";

import { cn } from "../../ui/lib/cn.ts";
import { Spinner } from "../../ui/components/spinner.tsx";
import { ComposerTexts as T } from "./composer-texts.ts";

export type PromptInputStatus = "ready" | "submitted" | "streaming";

export interface PromptInputMessage {
  readonly text: string;
  readonly files: readonly File[];
  readonly mentions: readonly string[];
}

export interface PromptInputProps {
  readonly value: string;
  readonly onValueChange: (text: string) => void;
  /** A rejected promise or a throw puts the message back into the box. */
  readonly onSubmit: (message: PromptInputMessage) => void | boolean | Promise<unknown>;
  readonly onStop?: () => void;
  readonly status?: PromptInputStatus;
  readonly disabled?: boolean;
  readonly blockedReason?: string;
  readonly maxLength?: number;
  readonly canSubmit?: boolean;
  /** The owner clears the box after sending. */
  readonly retainText?: boolean;
  readonly coarsePointer?: boolean;
  readonly reducedMotion?: boolean;
  readonly layout?: "auto" | "expanded";
  /** Asked by ArrowUp in an empty box for the last message to edit. */
  readonly onEditLast?: () => string | undefined;
  readonly className?: string;
  readonly children: ReactNode;
  readonly "data-plan-mode"?: boolean;
}

export interface PromptInputContextValue {
  readonly text: string;
  readonly setText: (text: string) => void;
  readonly caret: number;
  readonly setCaret: (caret: number) => void;
  readonly textareaRef: RefObject<HTMLTextAreaElement | null>;
  readonly focus: () => void;
  readonly expanded: boolean;
  readonly layout: "auto" | "expanded";
  readonly status: PromptInputStatus;
  readonly busy: boolean;
  readonly disabled: boolean;
  readonly submit: () => void;
  readonly stop: (() => void) | undefined;
  readonly announce: (text: string) => void;
  readonly canSubmit: boolean;
  readonly blockedReason: string | undefined;
  readonly filled: boolean;
  readonly coarsePointer: boolean;
  readonly sendPending: boolean;
  readonly onEditLast: (() => string | undefined) | undefined;
}

const PromptInputContext = createContext<PromptInputContextValue | null>(null);

export function usePromptInput(part = "usePromptInput"): PromptInputContextValue {
  const value = useContext(PromptInputContext);
  if (!value) throw new Error(`${part} must be used within <PromptInput>.`);
  return value;
}

/** Whether the page is used with a coarse pointer (touch). */
export function isCoarsePointer(): boolean {
  return typeof globalThis.matchMedia === "function" && globalThis.matchMedia("(pointer: coarse)").matches;
}

function prefersReducedMotion(): boolean {
  return typeof globalThis.matchMedia === "function" && globalThis.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/** The failed message goes back before whatever was typed since, on its own line. */
export function restoredText(message: string, typedSince: string): string {
  if (typedSince.trim() === "") return message;
  if (message === "") return typedSince;
  return `${message}\n${typedSince}`;
}

const SHAKE_MS = 400;

export function PromptInput({
  value,
  onValueChange,
  onSubmit,
  onStop,
  status = "ready",
  disabled = false,
  blockedReason: ownerBlocked,
  maxLength,
  canSubmit: ownerCanSubmit = true,
  retainText = true,
  coarsePointer = isCoarsePointer(),
  reducedMotion = prefersReducedMotion(),
  layout = "expanded",
  onEditLast,
  className,
  children,
  ...rest
}: PromptInputProps) {
  const textareaRef = useRef<HTMLTextAreaElement | null>(null);
  const [caret, setCaret] = useState(0);
  const [announcement, setAnnouncement] = useState("");
  const [shake, setShake] = useState(false);
  const [sendPending, setSendPending] = useState(false);
  const valueRef = useRef(value);
  valueRef.current = value;

  const announce = useCallback((text: string) => {
    setAnnouncement((previous) => (previous === text ? `${text} ` : text));
  }, []);
  const focus = useCallback(() => textareaRef.current?.focus(), []);

  const blockedReason = ownerBlocked || (maxLength !== undefined && value.length > maxLength ? T.overLimit(maxLength) : undefined);
  const filled = value.trim() !== "";
  const canSubmit = !disabled && filled && !blockedReason && ownerCanSubmit;
  const busy = status === "submitted" || status === "streaming";

  useEffect(() => {
    if (!shake) return undefined;
    const timer = setTimeout(() => setShake(false), SHAKE_MS);
    return () => clearTimeout(timer);
  }, [shake]);

  const submit = useCallback(() => {
    if (!canSubmit) {
      if (!reducedMotion) setShake(true);
      focus();
      if (blockedReason) announce(blockedReason);
      return;
    }
    const text = valueRef.current.trim();
    const message: PromptInputMessage = { text, files: [], mentions: [] };
    const putBack = () => {
      onValueChange(restoredText(text, retainText ? "" : valueRef.current));
      announce(T.sendFailed);
    };
    let result: ReturnType<PromptInputProps["onSubmit"]>;
    try {
      result = onSubmit(message);
    } catch {
      putBack();
      return;
    }
    if (!retainText) onValueChange("");
    if (result instanceof Promise) {
      setSendPending(true);
      result.then(
        () => announce(T.sent),
        () => {
          // Whatever was typed after the send stays below the returned message.
          const now = valueRef.current;
          onValueChange(now.trim() === text ? text : restoredText(text, now));
          announce(T.sendFailed);
        },
      ).finally(() => setSendPending(false));
    } else {
      announce(T.sent);
    }
    focus();
  }, [announce, blockedReason, canSubmit, focus, onSubmit, onValueChange, reducedMotion, retainText]);

  const stop = useMemo(
    () =>
      onStop
        ? () => {
            onStop();
            announce(T.stopped);
            focus();
          }
        : undefined,
    [announce, focus, onStop],
  );

  const context: PromptInputContextValue = {
    text: value,
    setText: onValueChange,
    caret,
    setCaret,
    textareaRef,
    focus,
    expanded: layout === "expanded" || value.includes("\n"),
    layout,
    status,
    busy,
    disabled,
    submit,
    stop,
    announce,
    canSubmit,
    blockedReason,
    filled,
    coarsePointer,
    sendPending,
    onEditLast,
  };

  const onFormSubmit = (event: FormEvent) => {
    event.preventDefault();
    submit();
  };

  return (
    <PromptInputContext.Provider value={context}>
      <form
        className={cn("relative flex w-full flex-col rounded-xl border border-border bg-background", className)}
        onSubmit={onFormSubmit}
        data-shake={shake ? "" : undefined}
        data-plan-mode={rest["data-plan-mode"] ? "" : undefined}
        data-status={status}
      >
        {children}
        <span role="status" aria-live="polite" className="sr-only">
          {announcement}
        </span>
      </form>
    </PromptInputContext.Provider>
  );
}

export function PromptInputBody({ children, className }: { readonly children: ReactNode; readonly className?: string }) {
  const input = usePromptInput("PromptInputBody");
  return (
    <div
      className={cn("flex min-h-0 flex-col motion-safe:transition-[height] motion-safe:duration-[240ms]", className)}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) {
          event.preventDefault();
          input.focus();
        }
      }}
    >
      {children}
    </div>
  );
}

export interface PromptInputTextareaProps {
  readonly placeholder?: string;
  readonly className?: string;
  readonly id?: string;
  readonly "aria-describedby"?: string;
  /** The text area's accessible name, where the box asks for something other than a message. */
  readonly label?: string;
}

const DESCRIPTION_ID = "prompt-input-description";

function lineBounds(text: string, caret: number) {
  return { onFirstLine: !text.slice(0, caret).includes("\n"), onLastLine: !text.slice(caret).includes("\n") };
}

export function PromptInputTextarea({ placeholder = T.textareaPlaceholder, className, id, label = T.textareaName }: PromptInputTextareaProps) {
  const input = usePromptInput("PromptInputTextarea");
  const description = input.coarsePointer ? T.describedCoarse : T.describedFine;
  const onKeyDown = (event: ReactKeyboardEvent<HTMLTextAreaElement>) => {
    // The owner's keys run first on the element itself and mark what they took.
    if (event.defaultPrevented) return;
    const native = event.nativeEvent;
    if (native.isComposing || native.keyCode === 229) return;
    if (event.key === "Enter" && !event.shiftKey && !event.altKey) {
      if (event.metaKey || event.ctrlKey || !input.coarsePointer) {
        event.preventDefault();
        input.submit();
      }
      return;
    }
    if (event.key === "Escape" && input.busy && input.stop) {
      event.preventDefault();
      input.stop();
      return;
    }
    if (event.key === "ArrowUp" && !event.shiftKey && !event.altKey && !event.metaKey && !event.ctrlKey && input.text === "" && input.onEditLast) {
      const last = input.onEditLast();
      if (last === undefined) return;
      event.preventDefault();
      input.setText(last);
      requestAnimationFrame(() => input.textareaRef.current?.setSelectionRange(last.length, last.length));
    }
  };
  return (
    <>
      <textarea
        ref={input.textareaRef}
        id={id}
        name="message"
        aria-label={label}
        aria-describedby={DESCRIPTION_ID}
        rows={1}
        placeholder={placeholder}
        enterKeyHint={input.coarsePointer ? undefined : "send"}
        disabled={input.disabled}
        value={input.text}
        className={cn(
          "field-sizing-content max-h-60 min-h-10 w-full resize-none bg-transparent px-3 py-2.5 text-sm outline-none placeholder:text-muted-foreground",
          className,
        )}
        onChange={(event) => {
          input.setText(event.target.value);
          input.setCaret(event.target.selectionStart);
        }}
        onSelect={(event) => input.setCaret(event.currentTarget.selectionStart)}
        onKeyDown={onKeyDown}
      />
      <span id={DESCRIPTION_ID} className="sr-only">
        {description}
      </span>
    </>
  );
}

export { lineBounds };

export function PromptInputTools({ children, className }: { readonly children?: ReactNode; readonly className?: string }) {
  usePromptInput("PromptInputTools");
  return <div className={cn("flex min-w-0 flex-1 flex-wrap items-center gap-1", className)}>{children}</div>;
}

export function PromptInputActions({ children, className }: { readonly children?: ReactNode; readonly className?: string }) {
  usePromptInput("PromptInputActions");
  return <div className={cn("flex items-center justify-between gap-2 px-2 pb-2", className)}>{children}</div>;
}

export interface SubmitAlternative {
  readonly label: string;
  readonly onSelect: () => void;
  readonly disabled?: boolean;
}

export interface PromptInputSubmitProps {
  readonly label?: string;
  readonly queueLabel?: string;
  readonly stopLabel?: string;
  readonly tooltip?: string;
  readonly queueTooltip?: string;
  readonly stopPending?: boolean;
  readonly alternatives?: readonly SubmitAlternative[];
  readonly enterKey?: string;
  readonly className?: string;
}

type SubmitKind = "stop" | "queue" | "send";

export function PromptInputSubmit({
  label = T.sendMessage,
  queueLabel = T.queueMessage,
  stopLabel = T.stop,
  tooltip,
  queueTooltip,
  stopPending = false,
  alternatives = [],
  enterKey = "Enter",
  className,
}: PromptInputSubmitProps) {
  const input = usePromptInput("PromptInputSubmit");
  const [menuOpen, setMenuOpen] = useState(false);
  const kind: SubmitKind = input.busy && !input.filled && input.stop ? "stop" : input.busy && input.filled ? "queue" : "send";
  const shown = kind === "stop" ? stopLabel : kind === "queue" ? queueLabel : label;
  const diagnostics = kind === "stop" ? "Stop" : kind === "queue" && queueLabel === T.queueMessage ? "Queue message" : "Send message";
  const withKey = (text: string) => (input.coarsePointer ? text : `${text} (${enterKey})`);
  const title =
    kind === "stop"
      ? `${T.stop} (Esc)`
      : (input.blockedReason ?? (kind === "send" ? tooltip : queueTooltip) ?? withKey(kind === "queue" ? T.queue : T.send));
  const showBusy = input.sendPending || stopPending;
  return (
    <div className={cn("relative flex items-center gap-1", className)}>
      {input.busy && input.filled && input.stop ? (
        <button type="button" className="rounded-md px-2 py-1 text-xs" title={`${T.stop} (Esc)`} aria-label={stopLabel} onClick={input.stop}>
          {T.stop}
        </button>
      ) : null}
      <button
        type={kind === "stop" ? "button" : "submit"}
        aria-label={shown}
        title={title}
        data-diagnostics={diagnostics}
        data-kind={kind}
        aria-busy={showBusy || undefined}
        disabled={kind === "stop" ? false : !input.canSubmit && !input.blockedReason ? input.disabled : false}
        className="inline-flex h-8 items-center gap-1 rounded-md bg-primary px-3 text-xs font-medium text-primary-foreground disabled:opacity-50"
        onClick={kind === "stop" ? () => (stopPending ? undefined : input.stop?.()) : undefined}
      >
        {showBusy ? <Spinner size="sm" /> : null}
        {shown}
      </button>
      {kind !== "stop" && alternatives.length > 0 ? (
        <>
          <button type="button" aria-label={T.moreWaysLabel(shown)} title={T.moreWaysToSend} aria-expanded={menuOpen} onClick={() => setMenuOpen((open) => !open)}>
            ▾
          </button>
          {menuOpen ? (
            <div role="menu" className="absolute bottom-full right-0 mb-1 rounded-md border bg-popover p-1 shadow">
              {alternatives.map((alternative) => (
                <button
                  key={alternative.label}
                  type="button"
                  role="menuitem"
                  disabled={alternative.disabled}
                  onClick={() => {
                    setMenuOpen(false);
                    alternative.onSelect();
                  }}
                >
                  {alternative.label}
                </button>
              ))}
            </div>
          ) : null}
        </>
      ) : null}
    </div>
  );
}
