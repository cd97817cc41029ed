// A command's script and output. Output is untrusted: ANSI colours become React text with inline
// styles, never markup, and it carries no links.
import Anser from "anser";
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from "react";

import { cn } from "../../ui/index.ts";
import type { SandboxActivity } from "../chat/acp-state.ts";
import { CopyButton } from "../rendering/CodeBlock.tsx";
import { splitCommands } from "../transcript/read-only-command-classifier.ts";
import { unquote } from "../transcript/tool-captions.ts";
import { cleanOutput, hasAnsi, isErrorLine, lineIndex, outputSlice, quietKind, quietTexts, stripAnsi, type LineIndex, type OutputMode } from "./tool-card-model.ts";

const DECORATION_STYLES: Readonly<Record<string, CSSProperties>> = {
  bold: { fontWeight: 600 },
  dim: { opacity: 0.7 },
  italic: { fontStyle: "italic" },
  underline: { textDecoration: "underline" },
  strikethrough: { textDecoration: "line-through" },
  hidden: { visibility: "hidden" },
};

const rgb = (value: string | null | undefined) => (value ? `rgb(${value})` : undefined);

export interface AnsiSpan {
  readonly text: string;
  readonly style: CSSProperties | undefined;
}

/** The coloured spans of one line, with styles taken from the parsed colours only. */
export function ansiSpans(line: string): AnsiSpan[] {
  const entries = Anser.ansiToJson(line, { json: true, remove_empty: true });
  return entries.map((entry) => {
    const inverted = (entry as { isInverted?: boolean }).isInverted === true;
    const fg = rgb(inverted ? entry.bg : entry.fg);
    const bg = rgb(inverted ? entry.fg : entry.bg);
    let style: CSSProperties | undefined;
    if (fg || bg || entry.decorations.length > 0) {
      style = { ...(fg ? { color: fg } : {}), ...(bg ? { backgroundColor: bg } : {}) };
      for (const decoration of entry.decorations) Object.assign(style, DECORATION_STYLES[decoration]);
    }
    return { text: entry.content, style };
  });
}

const AnsiLine = memo(function AnsiLine({ line }: { line: string }) {
  return (
    <>
      {ansiSpans(line).map((span, index) =>
        span.style ? (
          <span key={index} style={span.style}>
            {span.text}
          </span>
        ) : (
          span.text
        ),
      )}
    </>
  );
});

export interface OutputLinesProps {
  readonly text: string;
  readonly failed: boolean;
  readonly follow?: boolean;
  readonly className?: string;
}

function OutputLine({ line, failed, coloured }: { line: string; failed: boolean; coloured: boolean }) {
  const error = failed && isErrorLine(line);
  return (
    <div data-error-line={error ? "" : undefined} className={error ? "text-destructive" : undefined}>
      {coloured ? <AnsiLine line={line} /> : line === "" ? "\u200b" : line}
    </div>
  );
}

// Past this many lines only the lines in view are mounted, one fixed-height row each (unwrapped).
export const WINDOW_AFTER_LINES = 1_000;
const LINE_PX = 18;
const OVERSCAN_LINES = 10;
// The block's most height (max-h-96) until its box has been read.
const INITIAL_VIEW_PX = 384;

interface LineWindow {
  readonly first: number;
  readonly last: number;
}

function lineWindow(scrollTop: number, viewHeight: number, count: number): LineWindow {
  return {
    first: Math.max(0, Math.floor(scrollTop / LINE_PX) - OVERSCAN_LINES),
    last: Math.min(count, Math.ceil((scrollTop + viewHeight) / LINE_PX) + OVERSCAN_LINES),
  };
}

// Fixed rows need no per-line measurements: the window is arithmetic on the scroll offset.
function WindowedLines({ lines, failed, coloured, follow }: { lines: LineIndex; failed: boolean; coloured: boolean; follow: boolean }) {
  const [view, setView] = useState(() => lineWindow(0, INITIAL_VIEW_PX, lines.count));
  const sizer = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    // The scrolling block is the parent; its ref is not yet set while this child's effects run.
    const element = sizer.current?.parentElement;
    if (!element) return;
    const read = () => {
      const next = lineWindow(element.scrollTop, element.clientHeight || INITIAL_VIEW_PX, lines.count);
      setView((current) => (current.first === next.first && current.last === next.last ? current : next));
    };
    if (follow) element.scrollTop = element.scrollHeight;
    read();
    element.addEventListener("scroll", read, { passive: true });
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(read) : undefined;
    observer?.observe(element);
    return () => {
      element.removeEventListener("scroll", read);
      observer?.disconnect();
    };
  }, [follow, lines]);
  const rows = [];
  for (let index = view.first; index < view.last; index += 1) {
    rows.push(
      <div key={index} data-index={index} className="absolute top-0 left-0 w-full whitespace-pre" style={{ height: LINE_PX, lineHeight: `${LINE_PX}px`, transform: `translateY(${index * LINE_PX}px)` }}>
        <OutputLine line={lines.line(index)} failed={failed} coloured={coloured} />
      </div>,
    );
  }
  return (
    <div ref={sizer} className="relative w-full" style={{ height: lines.count * LINE_PX }}>
      {rows}
    </div>
  );
}

/** The output block, line by line; a failed command's error lines are marked. */
export function OutputLines({ text, failed, follow = false, className }: OutputLinesProps) {
  const ref = useRef<HTMLPreElement>(null);
  const coloured = useMemo(() => hasAnsi(text), [text]);
  const lines = useMemo(() => lineIndex(text), [text]);
  const windowed = lines.count > WINDOW_AFTER_LINES;
  useLayoutEffect(() => {
    if (follow && !windowed && ref.current) ref.current.scrollTop = ref.current.scrollHeight;
  }, [follow, text, windowed]);
  return (
    <pre
      ref={ref}
      role="region"
      aria-label="Command output"
      data-command-output
      className={cn("max-h-96 overflow-auto rounded border bg-background/60 px-2 py-1 font-mono text-[length:var(--chat-mono-size)] whitespace-pre-wrap break-words", className)}
    >
      {windowed ? (
        <WindowedLines lines={lines} failed={failed} coloured={coloured} follow={follow} />
      ) : (
        Array.from({ length: lines.count }, (_, index) => <OutputLine key={index} line={lines.line(index)} failed={failed} coloured={coloured} />)
      )}
    </pre>
  );
}

export function CommandScript({ command }: { command: string }) {
  const commands = splitCommands(command);
  if (commands.length <= 1) {
    return <pre data-command-script className="rounded border bg-background/60 px-2 py-1 font-mono text-[length:var(--chat-mono-size)] whitespace-pre-wrap break-words">{`$ ${unquote(command)}`}</pre>;
  }
  return (
    <ol data-command-script aria-label={`Script of ${commands.length} commands`} className="list-decimal rounded border bg-background/60 py-1 pr-2 pl-8 font-mono text-[length:var(--chat-mono-size)]">
      {commands.map((each, index) => (
        <li key={index} className="whitespace-pre-wrap break-words">
          {each}
        </li>
      ))}
    </ol>
  );
}

const QUIET_TICK_MS = 1_000;

export interface QuietCommandHintProps {
  readonly output: string;
  readonly startedAt: number | undefined;
  readonly activity: SandboxActivity | null;
  readonly now: () => number;
}

export function QuietCommandHint({ output, startedAt, activity, now }: QuietCommandHintProps) {
  const hasOutput = output !== "";
  const [changedAt, setChangedAt] = useState(() => (!hasOutput && startedAt !== undefined ? startedAt : now()));
  const [time, setTime] = useState(now);
  const seen = useRef(output);
  useEffect(() => {
    if (seen.current === output) return;
    seen.current = output;
    setChangedAt(now());
  }, [output, now]);
  useEffect(() => {
    const timer = setInterval(() => setTime(now()), QUIET_TICK_MS);
    return () => clearInterval(timer);
  }, [now]);
  const quiet = Math.max(0, time - changedAt);
  const kind = quietKind(quiet, activity, time);
  const texts = quietTexts(kind, quiet, hasOutput, activity);
  if (texts.visible === "") return null;
  return (
    <p data-quiet-hint={kind} className="text-muted-foreground text-[length:var(--chat-caption-size)]">
      <span aria-hidden={texts.spoken !== "" || undefined}>{texts.visible}</span>
      {texts.spoken ? <span className="sr-only">{texts.spoken}</span> : null}
    </p>
  );
}

export interface CommandOutputProps {
  readonly command: string;
  readonly output: string;
  readonly error: string;
  readonly running: boolean;
  readonly failed: boolean;
  readonly awaitingApproval: boolean;
  readonly startedAt: number | undefined;
  readonly activity: SandboxActivity | null;
  readonly now: () => number;
}

export function CommandOutput({ command, output, error, running, failed, awaitingApproval, startedAt, activity, now }: CommandOutputProps) {
  const [expanded, setExpanded] = useState(false);
  const [showCommand, setShowCommand] = useState(false);
  const text = useMemo(() => cleanOutput(output), [output]);
  const mode: OutputMode = expanded ? "expanded" : failed ? "failed" : running ? "running" : "finished";
  // Megabytes of output are sliced once per text, and stripped only when copied.
  const slice = useMemo(() => outputSlice(text, failed ? error : "", mode), [text, error, failed, mode]);
  if (awaitingApproval || (running && text === "")) {
    return (
      <div className="flex flex-col gap-1">
        {awaitingApproval || showCommand || !running ? <CommandScript command={command} /> : null}
        {running && !awaitingApproval ? (
          <>
            <QuietCommandHint output="" startedAt={startedAt} activity={activity} now={now} />
            <button type="button" className="self-start text-[length:var(--chat-caption-size)] underline" onClick={() => setShowCommand((value) => !value)}>
              {showCommand ? "Hide command" : "Show command"}
            </button>
          </>
        ) : null}
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-1" data-command-card-output>
      {showCommand ? <CommandScript command={command} /> : null}
      {slice.text === "" ? <p className="text-muted-foreground text-[length:var(--chat-caption-size)]">The command printed nothing.</p> : <OutputLines text={slice.text} failed={failed} follow={running && expanded} />}
      {running ? <QuietCommandHint output={text} startedAt={startedAt} activity={activity} now={now} /> : null}
      <div className="flex flex-wrap items-center gap-2 text-[length:var(--chat-caption-size)]">
        {slice.shortened ? (
          <button type="button" className="underline" onClick={() => setExpanded(true)}>
            {`Show all ${slice.total} lines`}
          </button>
        ) : null}
        {!running && text !== "" ? <CopyButton text={() => stripAnsi(text)} label="Copy output" /> : null}
        <button type="button" className="underline" onClick={() => setShowCommand((value) => !value)}>
          {showCommand ? "Hide command" : "Show command"}
        </button>
      </div>
    </div>
  );
}
