// What each part of a message shows when the environment's table has nothing richer: its text,
// escaped. The session view's table adds the cards and agent markdown.
import { useEffect, useState, type ComponentType } from "react";

import type { AttachmentRecord } from "../../api/models/attachment-record.ts";
import { AttachmentPreviews } from "../../attachments/AttachmentPreviews.tsx";
import { cn } from "../../ui/index.ts";
import { sanitizeLink } from "../rendering/link-sanitizer.ts";
import { DelegatedTasksPart } from "../session/DelegatedTasks.tsx";
import type { ThreadRecord } from "../transcript/thread-record.ts";
import type { RecordPart } from "./record-fields.ts";

export interface PartRendererProps {
  readonly part: RecordPart;
  readonly record: ThreadRecord;
  readonly running: boolean;
}

export type PartRenderer = ComponentType<PartRendererProps>;
export type PartRendererTable = Readonly<Partial<Record<string, PartRenderer>>>;

type Loose = Record<string, unknown>;

const dataOf = (part: RecordPart): Loose => {
  const data = (part as { data?: unknown }).data;
  return typeof data === "object" && data !== null ? (data as Loose) : {};
};
const str = (value: unknown): string => (typeof value === "string" ? value : "");

function Plain({ text, className }: { text: string; className?: string }) {
  if (text === "") return null;
  return <div className={cn("whitespace-pre-wrap break-words", className)}>{text}</div>;
}

function TextPart({ part }: PartRendererProps) {
  return <Plain text={str((part as Loose)["text"])} className="text-[length:var(--chat-prose-size)] leading-[var(--chat-prose-leading)]" />;
}

const REASONING_TICK_MS = 1_000;

/** What a part's text shows as: plain here, markdown once the renderer is in (message-parts.tsx). */
export type PartText = ComponentType<{ readonly text: string; readonly running: boolean }>;

const PlainReasoning: PartText = ({ text }) => <Plain text={text} className="text-muted-foreground" />;

/** The collapsible reasoning block, its body drawn by `Body`. */
export function reasoningPart(Body: PartText): PartRenderer {
  return function ReasoningPart(props: PartRendererProps) {
    return <ReasoningBlock {...props} Body={Body} />;
  };
}

function ReasoningBlock({ part, running, Body }: PartRendererProps & { readonly Body: PartText }) {
  const [open, setOpen] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const times = ((part as { providerMetadata?: { mirtolex?: { startedAt?: unknown; updatedAt?: unknown } } }).providerMetadata?.mirtolex ?? {}) as Loose;
  const startedAt = Date.parse(str(times["startedAt"]));
  const updatedAt = Date.parse(str(times["updatedAt"]));
  useEffect(() => {
    if (!running || Number.isNaN(startedAt)) return;
    const timer = setInterval(() => setNow(Date.now()), REASONING_TICK_MS);
    return () => clearInterval(timer);
  }, [running, startedAt]);
  const end = running ? now : updatedAt;
  const seconds = !Number.isNaN(startedAt) && !Number.isNaN(end) ? Math.max(1, Math.round((end - startedAt) / 1000)) : undefined;
  return (
    <div data-reasoning>
      <button
        type="button"
        aria-expanded={open}
        aria-label={running ? "Agent is thinking" : "Reasoning"}
        className="text-muted-foreground text-[length:var(--chat-ui-size)]"
        onClick={() => setOpen((value) => !value)}
      >
        {`Reasoning${seconds !== undefined ? ` (${seconds}s)` : ""}`}
      </button>
      {open ? (
        <div className="mt-1">
          <Body text={str((part as Loose)["text"])} running={running} />
        </div>
      ) : null}
    </div>
  );
}

function ToolCallFallback({ part }: PartRendererProps) {
  const call = part as Loose;
  const meta = ((call["providerMetadata"] as Loose | undefined)?.["mirtolex"] ?? {}) as Loose;
  return <Plain text={str(meta["title"]) || str(call["toolName"]) || "Tool"} className="rounded-[var(--chat-card-radius)] border px-3 py-2 font-mono text-[length:var(--chat-mono-size)]" />;
}

function dataTextFallback(read: (data: Loose) => string): PartRenderer {
  return function DataFallback({ part }: PartRendererProps) {
    return <Plain text={read(dataOf(part))} className="rounded-[var(--chat-card-radius)] border px-3 py-2" />;
  };
}

const planText = (data: Loose) =>
  (Array.isArray(data["entries"]) ? (data["entries"] as Loose[]) : []).map((entry) => str(entry?.["content"])).filter(Boolean).join("\n");

function ResourceLinkPart({ part }: PartRendererProps) {
  const data = dataOf(part);
  const uri = str(data["uri"]);
  const title = str(data["title"]) || str(data["name"]) || uri;
  const description = str(data["description"]);
  const href = /^(?:https?|mailto):/i.test(uri.trim()) ? sanitizeLink(uri) : "";
  const body = (
    <>
      <div className="font-medium">{title}</div>
      {description ? <div className="text-muted-foreground">{description}</div> : null}
      <div className="font-mono text-[length:var(--chat-mono-size)] break-all">{uri}</div>
    </>
  );
  const card = "block rounded-[var(--chat-card-radius)] border px-3 py-2";
  if (!href) return <div className={card} data-resource-link="inert">{body}</div>;
  return (
    <a className={card} href={href} target="_blank" rel="noreferrer nofollow noopener" data-resource-link="link">
      {body}
    </a>
  );
}

function ResourcePart({ part }: PartRendererProps) {
  const data = dataOf(part);
  const name = str(data["title"]) || str(data["name"]) || str(data["uri"]);
  const label = `${name} · ${str(data["mimeType"])}`;
  const text = typeof data["text"] === "string" ? data["text"] : undefined;
  if (text === undefined) {
    return (
      <div className="rounded-[var(--chat-card-radius)] border px-3 py-2" data-resource>
        <div>{label}</div>
        <div className="text-muted-foreground">Contents not included in the transcript.</div>
      </div>
    );
  }
  return (
    <figure className="rounded-[var(--chat-card-radius)] border" data-resource>
      <figcaption className="border-b px-3 py-1 text-[length:var(--chat-caption-size)]">{label}</figcaption>
      <pre className="max-h-[60vh] overflow-auto px-3 py-2 font-mono text-[length:var(--chat-mono-size)] whitespace-pre-wrap">{text}</pre>
    </figure>
  );
}

function AttachmentsPart({ part }: PartRendererProps) {
  const attachments = dataOf(part)["attachments"];
  return <AttachmentPreviews attachments={Array.isArray(attachments) ? (attachments as AttachmentRecord[]) : []} />;
}

const Nothing: PartRenderer = () => null;

/** The fallbacks, by part type; a type not listed draws nothing. */
export const FALLBACK_PART_RENDERERS: PartRendererTable = Object.freeze({
  text: TextPart,
  reasoning: reasoningPart(PlainReasoning),
  "tool-call": ToolCallFallback,
  "data-plan": dataTextFallback(planText),
  "data-plan-review": dataTextFallback((data) => str(data["title"]) || str(data["markdown"])),
  "data-ask-user": dataTextFallback((data) => str(data["question"])),
  "data-url-elicitation": dataTextFallback((data) => str(data["message"])),
  "data-tool-group": dataTextFallback((data) =>
    (Array.isArray(data["members"]) ? (data["members"] as Loose[]) : []).map((member) => str(member?.["title"])).filter(Boolean).join("\n"),
  ),
  "data-attachments": AttachmentsPart,
  "data-image": dataTextFallback(() => "Image"),
  "data-resource-link": ResourceLinkPart,
  "data-resource": ResourcePart,
  "data-delegated-tasks": DelegatedTasksPart,
  "data-other": Nothing,
});

export function rendererFor(table: PartRendererTable, type: string): PartRenderer | undefined {
  if (Object.hasOwn(table, type)) return table[type];
  return Object.hasOwn(FALLBACK_PART_RENDERERS, type) ? FALLBACK_PART_RENDERERS[type] : undefined;
}

