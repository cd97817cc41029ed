// A run of quiet exploration tools (reads, listings, searches) folded into one row.
import { useState } from "react";

import { cn, Spinner } from "../../ui/index.ts";
import { CodeView } from "../rendering/CodeView.tsx";
import { resultCaption } from "../transcript/tool-captions.ts";
import type { GroupMember } from "../transcript/message-parts.ts";
import { commandName, finishedDuration, toolDurationText } from "./tool-card-model.ts";

const MEMBER_ICONS: Readonly<Record<string, string>> = { read: "▤", list: "☰", search: "⌕", fetch: "↓", edit: "✎", shell: "$", execute: "$" };

const isRunning = (member: GroupMember) => member.status !== "completed" && member.status !== "failed";

export function groupCounter(members: readonly GroupMember[]): string {
  const running = members.some(isRunning);
  const finished = members.filter((member) => !isRunning(member)).length;
  if (running) return `${finished}/${members.length}`;
  const failed = members.filter((member) => member.status === "failed").length;
  return failed > 0 ? `${failed} failed` : `${members.length} done`;
}

export function memberTarget(member: GroupMember): string {
  const command = member.toolKind === "execute" || member.toolKind === "shell" || member.toolKind === "bash" ? member.subject : "";
  let target: string;
  if (command) target = commandName(command);
  else if (member.query !== undefined) target = `“${member.query}”${member.path ? ` in ${member.path}` : ""}`;
  else target = member.subject || member.path || member.title || member.toolKind;
  const count = member.locationCount;
  return typeof count === "number" ? `${target} · ${count} ${count === 1 ? "result" : "results"}` : target;
}

function memberName(member: GroupMember): string {
  return member.toolKind === "execute" || member.toolKind === "shell" || member.toolKind === "bash" ? "shell" : member.toolKind;
}

function Member({ member }: { member: GroupMember }) {
  const [open, setOpen] = useState(false);
  const name = memberName(member);
  const duration = isRunning(member)
    ? undefined
    : finishedDuration({ toolKind: member.toolKind, startedAt: member.startedAt ?? null, runningAt: null, updatedAt: member.updatedAt ?? null } as Parameters<typeof finishedDuration>[0]);
  const prose = member.toolKind === "search" || member.toolKind === "fetch";
  const line = (
    <>
      <span aria-hidden className="inline-flex w-4 justify-center">{MEMBER_ICONS[name] ?? "⚙"}</span>
      <span className="text-muted-foreground">{name}</span>
      <span className={cn("min-w-0 flex-1 truncate", !prose && "font-mono text-[length:var(--chat-mono-size)]")}>{memberTarget(member)}</span>
      {duration !== undefined ? <span className="text-muted-foreground tabular-nums">{toolDurationText(duration)}</span> : null}
    </>
  );
  return (
    <li data-tool-group-member={member.toolCallId}>
      {member.output ? (
        <button type="button" aria-expanded={open} className="flex w-full items-center gap-2 text-left" onClick={() => setOpen((value) => !value)}>
          {line}
        </button>
      ) : (
        <div className="flex items-center gap-2">{line}</div>
      )}
      {open && member.output ? <CodeView content={member.output} output label={resultCaption(member)} {...(member.path ? { path: member.path } : {})} /> : null}
    </li>
  );
}

export function ToolGroup({ members, settled }: { members: readonly GroupMember[]; settled: boolean }) {
  const [open, setOpen] = useState(false);
  const running = members.some(isRunning);
  // Once its turn is over a member left unfinished will not finish: nothing spins for it.
  const spinning = running && !settled;
  const failed = !running && members.some((member) => member.status === "failed");
  const label = spinning ? "Exploring" : "Explored";
  return (
    <div data-tool-group className="rounded-[var(--chat-card-radius)] text-[length:var(--chat-ui-size)]">
      <button type="button" aria-expanded={open} className="flex items-center gap-2" onClick={() => setOpen((value) => !value)}>
        {spinning ? <Spinner className="size-3.5" /> : <span aria-hidden className={cn("inline-flex w-4 justify-center", failed && "text-destructive")}>{failed ? "✗" : "⌕"}</span>}
        <span className={cn(spinning && "animate-pulse")}>{label}</span>
        <span className="text-muted-foreground tabular-nums">{groupCounter(members)}</span>
      </button>
      {open ? (
        <ol className="mt-1 flex flex-col gap-0.5 pl-6">
          {members.map((member) => (
            <Member key={member.toolCallId} member={member} />
          ))}
        </ol>
      ) : null}
    </div>
  );
}
