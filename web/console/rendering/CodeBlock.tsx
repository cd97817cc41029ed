// A block of code: header with the language mark, wrap, download and copy; numbered, highlighted
// lines that stream in; optional collapsing.
import { IconCheck, IconCopy, IconDatabase, IconDownload, IconFile, IconFileDiff, IconTextWrap, IconTextWrapDisabled } from "@tabler/icons-react";
import { memo, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";

import { cn, tryCopyToClipboard } from "../../ui/index.ts";
import { fileNameOf, languageInfo, type LanguageInfo } from "./code-languages.ts";
import { downloadText } from "./saved-files.ts";
import type { ThemedToken } from "./highlighter.ts";
import { useLineHighlight, type CodeThemes } from "./use-line-highlight.ts";
import "./code-block.css";

export const COPY_DONE = "Copied";
export const COPY_FAILED = "Couldn't copy. Select the text and copy it instead.";
const COPY_RESET_MS = 1_600;
const FOLLOW_SLACK_PX = 32;

export interface CodeBlockProps {
  readonly code: string;
  readonly language: string;
  readonly path?: string;
  readonly label?: string;
  readonly streaming?: boolean;
  readonly startLine?: number;
  readonly lineNumbers?: boolean;
  readonly highlightedLines?: readonly number[];
  /** Collapse after this many lines; `false` never collapses. */
  readonly collapseAfter?: number | false;
  readonly wrap?: boolean;
  readonly copyLabel?: string;
  readonly actions?: ReactNode;
  readonly themes?: CodeThemes;
  readonly className?: string;
}

export function LanguageMark({ info }: { info: LanguageInfo }) {
  const iconClass = "size-4 text-muted-foreground";
  if (info.icon === "database") return <IconDatabase aria-hidden className={iconClass} />;
  if (info.icon === "diff") return <IconFileDiff aria-hidden className={iconClass} />;
  if (info.icon === "file" || !info.mark) return <IconFile aria-hidden className={iconClass} />;
  return (
    <span aria-hidden className="inline-flex h-4 min-w-4 items-center justify-center rounded bg-muted px-0.5 font-mono text-[9px] font-semibold leading-none text-muted-foreground">
      {info.mark}
    </span>
  );
}

function useCopyStatus() {
  const [status, setStatus] = useState<"idle" | "done" | "failed">("idle");
  useEffect(() => {
    if (status === "idle") return;
    const timer = setTimeout(() => setStatus("idle"), COPY_RESET_MS);
    return () => clearTimeout(timer);
  }, [status]);
  return [status, setStatus] as const;
}

/** `text` may be a function, read only when copying, for a text that is costly to make. */
export function CopyButton({ text, label }: { text: string | (() => string); label: string }) {
  const [status, setStatus] = useCopyStatus();
  const tooltip = status === "done" ? COPY_DONE : status === "failed" ? COPY_FAILED : label;
  return (
    <>
      <button
        type="button"
        className={headerButton}
        aria-label={label}
        title={tooltip}
        onClick={async () => setStatus((await tryCopyToClipboard(typeof text === "function" ? text() : text)) ? "done" : "failed")}
      >
        {status === "done" ? <IconCheck aria-hidden className="size-3.5" /> : <IconCopy aria-hidden className="size-3.5" />}
      </button>
      <span role="status" aria-live="polite" className="sr-only">
        {status === "done" ? COPY_DONE : status === "failed" ? COPY_FAILED : ""}
      </span>
    </>
  );
}

export const headerButton =
  "inline-flex size-6 items-center justify-center rounded-md text-muted-foreground outline-none hover:bg-accent hover:text-accent-foreground focus-visible:ring-[3px] focus-visible:ring-focus-ring";

interface CodeLineProps {
  readonly text: string;
  readonly tokens: ThemedToken[] | undefined;
  readonly number: number;
  readonly marked: boolean;
  /** Digits of the number gutter, 0 without one. */
  readonly numberWidth: number;
  readonly caret: boolean;
}

// A finished line keeps its tokens, so a streaming block redraws only the lines that changed.
const CodeLine = memo(function CodeLine({ text, tokens, number, marked, numberWidth, caret }: CodeLineProps) {
  return (
    <div data-line={number} className={cn("flex", marked && "bg-accent/60")}>
      {numberWidth > 0 && (
        <span aria-hidden className="mr-4 shrink-0 select-none text-right text-muted-foreground" style={{ width: `${numberWidth}ch` }}>
          {number}
        </span>
      )}
      <span className={cn("min-w-0 flex-1", caret && "mzx-code-caret")}>
        {tokens
          ? tokens.map((token, at) => (
              <span key={at} className="mzx-code-token" style={token.htmlStyle as CSSProperties | undefined}>
                {token.content}
              </span>
            ))
          : text || "\u200b"}
      </span>
    </div>
  );
});

export function CodeBlock({
  code,
  language,
  path,
  label,
  streaming = false,
  startLine = 1,
  lineNumbers = false,
  highlightedLines,
  collapseAfter = 16,
  wrap: initialWrap = false,
  copyLabel = "Copy code",
  actions,
  themes = "code",
  className,
}: CodeBlockProps) {
  const info = languageInfo(language);
  const fileName = fileNameOf(path);
  const title = fileName || label || info.label;
  const downloadName = fileName || `snippet.${info.extension}`;
  const [wrap, setWrap] = useState(initialWrap);
  const [expanded, setExpanded] = useState(false);
  const tokens = useLineHighlight(code, language, streaming, themes);
  const lines = code.split("\n");
  const collapsible = collapseAfter !== false && lines.length > collapseAfter;
  const shown = collapsible && !expanded ? lines.slice(0, collapseAfter) : lines;
  const marked = new Set(highlightedLines ?? []);
  const digits = String(startLine + lines.length - 1).length;

  const scroller = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  useLayoutEffect(() => {
    const region = scroller.current;
    if (region && streaming && following.current) region.scrollTop = region.scrollHeight;
  }, [code, streaming]);
  const wasStreaming = useRef(streaming);
  useEffect(() => {
    if (wasStreaming.current && !streaming && collapsible && !expanded && scroller.current) scroller.current.scrollTop = 0;
    wasStreaming.current = streaming;
  }, [streaming, collapsible, expanded]);

  return (
    <div data-slot="code-block" data-language={language} className={cn("my-3 overflow-hidden rounded-lg border border-border bg-muted/40 text-sm", className)}>
      <div className="flex items-center gap-2 border-b border-border px-3 py-1.5">
        <LanguageMark info={info} />
        <span className="min-w-0 flex-1 truncate font-mono text-xs text-muted-foreground">{title}</span>
        {actions}
        <button type="button" className={headerButton} aria-label={wrap ? "Don’t wrap lines" : "Wrap lines"} title={wrap ? "Don’t wrap lines" : "Wrap lines"} aria-pressed={wrap} onClick={() => setWrap(!wrap)}>
          {wrap ? <IconTextWrapDisabled aria-hidden className="size-3.5" /> : <IconTextWrap aria-hidden className="size-3.5" />}
        </button>
        <button type="button" className={headerButton} aria-label={`Download ${downloadName}`} title={`Download ${downloadName}`} onClick={() => downloadText(downloadName, code)}>
          <IconDownload aria-hidden className="size-3.5" />
        </button>
        <CopyButton text={code} label={copyLabel} />
      </div>
      <div
        ref={scroller}
        role="region"
        aria-label={`${title} code`}
        tabIndex={0}
        className="max-h-[32rem] overflow-auto outline-none focus-visible:ring-[3px] focus-visible:ring-focus-ring"
        onScroll={(event) => {
          const region = event.currentTarget;
          following.current = region.scrollHeight - region.scrollTop - region.clientHeight <= FOLLOW_SLACK_PX;
        }}
      >
        <pre className={cn("m-0 p-3 font-mono text-[13px] leading-5", wrap ? "whitespace-pre-wrap break-words" : "whitespace-pre")}>
          <code>
            {shown.map((line, index) => {
              const number = startLine + index;
              return (
                <CodeLine
                  key={index}
                  text={line}
                  tokens={tokens[index]}
                  number={number}
                  marked={marked.has(number)}
                  numberWidth={lineNumbers ? digits : 0}
                  caret={streaming && index === lines.length - 1}
                />
              );
            })}
          </code>
        </pre>
      </div>
      {collapsible && (
        <button type="button" className="w-full border-t border-border py-1.5 text-xs text-muted-foreground hover:bg-accent" onClick={() => setExpanded(!expanded)}>
          {expanded ? "Show less" : `Show all ${lines.length} lines`}
        </button>
      )}
    </div>
  );
}
