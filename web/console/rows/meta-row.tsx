// Under a message: copy, edit-and-resend or fork, and the byline with the time.
import { useState } from "react";

import { cn, tryCopyToClipboard } from "../../ui/index.ts";
import type { ThreadRecord } from "../transcript/thread-record.ts";
import { agentOf, createdAtOf, customOf, stringField, textsOf } from "./record-fields.ts";
import { useRowEnvironment } from "./row-environment.tsx";
import { clockText, clockTooltip } from "./row-texts.ts";

export interface MetaRowProps {
  readonly record: ThreadRecord;
  readonly editForkId: string | undefined;
  readonly actionsShown: boolean;
}

export function MetaRow({ record, editForkId, actionsShown }: MetaRowProps) {
  const environment = useRowEnvironment();
  const [copied, setCopied] = useState(false);
  const custom = customOf(record);
  const text = textsOf(record).join("\n");
  const time = createdAtOf(record);
  const agent = record.role === "assistant" ? agentOf(custom) : undefined;
  const forkMessageId = record.role === "assistant" ? stringField(custom, "forkMessageId") : undefined;
  const agentLabel = agent?.harness
    ? [environment.harnessLabel(agent.harness), agent.model ? environment.modelLabel(agent.model) : ""].filter(Boolean).join(" · ")
    : "";
  return (
    <div
      data-message-meta
      className={cn(
        "text-muted-foreground flex items-center gap-2 text-[length:var(--chat-caption-size)]",
        record.role === "user" && "justify-end",
      )}
    >
      <div className={cn("flex items-center gap-1 transition-opacity", actionsShown ? "opacity-100" : "opacity-0 group-hover/row:opacity-100 group-focus-within/row:opacity-100 [@media(hover:none)]:opacity-100")}>
        <button
          type="button"
          aria-label="Copy message"
          onClick={() => void tryCopyToClipboard(text).then((ok) => setCopied(Boolean(ok)))}
        >
          {copied ? "Copied" : "Copy"}
        </button>
        {record.role === "user" && environment.editFromMessage ? environment.editFromMessage(editForkId, text) : null}
        {forkMessageId && environment.forkFromMessage ? environment.forkFromMessage(forkMessageId) : null}
      </div>
      <span data-byline>
        {agentLabel ? <span>{agentLabel}</span> : null}
        {agentLabel && time ? <span aria-hidden> · </span> : null}
        {time ? (
          <time dateTime={time.toISOString()} title={clockTooltip(time)}>
            {clockText(time)}
          </time>
        ) : null}
      </span>
    </div>
  );
}
