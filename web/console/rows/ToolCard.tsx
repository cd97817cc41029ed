// One tool call of the agent: a header with state, label, title and timing, and a collapsible
// body with what the call produced. A pending permission is answered inside it.
import { useEffect, useState, type ReactNode } from "react";

import { cn, Spinner } from "../../ui/index.ts";
import { buildUnifiedPatch } from "../changes/patch-builder.ts";
import { artifactIds, artifactTitle } from "../live/page-artifact-links.ts";
import { CopyButton } from "../rendering/CodeBlock.tsx";
import { CodeView } from "../rendering/CodeView.tsx";
import { DiffBlock } from "../rendering/DiffBlock.tsx";
import { pageLinkOpener } from "../rendering/link-opener.ts";
import { StackTrace } from "../rendering/StackTrace.tsx";
import { useSessionViewContext } from "../session/SessionViewContext.tsx";
import { subagentMessages, type SubagentShell } from "../transcript/subagent-traces.ts";
import {
  compactionCaption,
  compactionInfo,
  diffStatsByPath,
  diffSummary,
  diffTotals,
  errorTail,
  hasAnsi,
  isUnfinished,
  looksLikeStackTrace,
  questionRows,
  shellCommand,
  switchModePlan,
  truncateOutput,
  webSearchOf,
  type WebLink,
} from "../transcript/tool-captions.ts";
import { subagentCallCount, toolPartState, toolRowFromPart } from "../transcript/tool-part-readers.ts";
import { stripStatusPrefix, type ToolRow } from "../transcript/tool-row.ts";
import { mcpIdentity, toolTitle } from "../transcript/tool-titles.ts";
import type { ThreadRecordPart, ToolApproval } from "../transcript/thread-record.ts";
import type { ToolDiff } from "../transcript/transcript-message.ts";
import { CommandOutput, OutputLines } from "./CommandOutput.tsx";
import { PermissionCard } from "./PermissionCard.tsx";
import { PlanReviewCard } from "./PlanCards.tsx";
import { ThinkingOrb } from "./ThinkingOrb.tsx";
import { ToolImages } from "./ToolImages.tsx";
import { Divider } from "./dividers.tsx";
import {
  commandName,
  finishedDuration,
  hasBody,
  headerFacts,
  isCommandCard,
  openByDefault,
  orbStateFor,
  stripAnsi,
  toolDurationText,
  widestDurationText,
  type HeaderFacts,
} from "./tool-card-model.ts";
import { diffPathText, outsideWorkspace, safeSearchLink, searchTitle, toolCardTitle } from "./tool-card-texts.ts";

type ToolCallPart = Extract<ThreadRecordPart, { type: "tool-call" }>;

function LiveDuration({ since, now }: { since: number; now: () => number }) {
  const [time, setTime] = useState(now);
  useEffect(() => {
    const timer = setInterval(() => setTime(now()), 100);
    return () => clearInterval(timer);
  }, [now]);
  const elapsed = Math.max(0, time - since);
  return (
    <span className="inline-grid tabular-nums" data-live-duration>
      <span aria-hidden className="invisible col-start-1 row-start-1">{widestDurationText(elapsed)}</span>
      <span className="col-start-1 row-start-1">{toolDurationText(elapsed)}</span>
    </span>
  );
}

function StateIcon({ facts, row, command }: { facts: HeaderFacts; row: ToolRow; command: boolean }) {
  if (facts.state === "running") {
    if (command) return <Spinner className="size-3.5" />;
    return <ThinkingOrb state={orbStateFor(row.toolKind)} speed={facts.paused ? 0 : 1} />;
  }
  const mark = facts.state === "requires-action" ? "!" : facts.failed ? "✗" : facts.state === "cancelled" ? "–" : facts.state === "complete" ? "✓" : "·";
  return (
    <span aria-hidden data-state-icon={facts.state} className={cn("inline-flex w-4 justify-center", facts.failed && "text-destructive")}>
      {mark}
    </span>
  );
}

function commandStatusText(facts: HeaderFacts): string {
  if (facts.state === "running" || facts.state === "requires-action") return "";
  if (facts.state === "cancelled") return "Command cancelled.";
  if (facts.failed) return facts.exitCode !== undefined && facts.exitCode !== 0 ? `Command failed with exit code ${facts.exitCode}.` : "Command failed.";
  return facts.state === "complete" ? "Command finished." : "";
}

// ---- body parts ----

function DiffCard({ diffs }: { diffs: readonly ToolDiff[] }) {
  const stats = diffStatsByPath(diffs);
  const totals = diffTotals(stats);
  const several = stats.length > 1;
  const onlySmall = !several && totals.additions + totals.deletions <= 80;
  const label = several ? `Edited ${stats.length} files (+${totals.additions} −${totals.deletions})` : `Edited ${stats[0]?.path ?? ""} (+${totals.additions} −${totals.deletions})`;
  return (
    <section aria-label={label} data-diff-card className="flex flex-col gap-1">
      {several ? <p className="text-[length:var(--chat-caption-size)]">{`Edited ${stats.length} files`} <DiffCounts additions={totals.additions} deletions={totals.deletions} /></p> : null}
      {stats.map((entry) => (
        <DiffFile key={entry.path} path={entry.path} diffs={diffs.filter((diff) => diff.path.trim() === entry.path)} counts={several ? entry : undefined} startOpen={onlySmall} />
      ))}
    </section>
  );
}

function DiffCounts({ additions, deletions }: { additions: number; deletions: number }) {
  return (
    <span className="tabular-nums text-[length:var(--chat-caption-size)]">
      <span aria-hidden>
        <span className="text-success">{`+${additions}`}</span> <span className="text-destructive">{`−${deletions}`}</span>
      </span>
      <span className="sr-only">{diffSummary([{ path: "", additions, deletions }])}</span>
    </span>
  );
}

/** The patches of one file's diffs, each placed at its line, shifted by the lines earlier diffs added. */
export function filePatches(path: string, diffs: readonly ToolDiff[]): string[] {
  let shift = 0;
  return diffs.map((diff) => {
    const whole = diff.line === undefined && (diff.oldText === "" || diff.oldText.endsWith("\n") || diff.newText.endsWith("\n"));
    if (whole || diff.line === undefined) return buildUnifiedPatch(path, diff.oldText, diff.newText);
    const oldStart = Math.max(1, diff.line - shift);
    const added = (diff.newText === "" ? 0 : diff.newText.split("\n").length) - (diff.oldText === "" ? 0 : diff.oldText.split("\n").length);
    shift += added;
    return buildUnifiedPatch(path, diff.oldText, diff.newText, oldStart, diff.line);
  });
}

function DiffFile({ path, diffs, counts, startOpen }: { path: string; diffs: readonly ToolDiff[]; counts: { additions: number; deletions: number } | undefined; startOpen: boolean }) {
  const [open, setOpen] = useState(startOpen);
  const name = path.split("/").at(-1) ?? path;
  const outside = outsideWorkspace(path);
  const previousPath = diffs.find((diff) => diff.previousPath)?.previousPath;
  return (
    <div data-diff-file={path}>
      <div className="flex items-center gap-2">
        <span className="min-w-0 flex-1 font-mono text-[length:var(--chat-mono-size)]" title={outside ? `${path} is outside the workspace, so it can't be opened here.` : path}>
          <span className="max-sm:hidden">{diffPathText(path, previousPath, false)}</span>
          <span className="sm:hidden">{diffPathText(path, previousPath, true)}</span>
        </span>
        {counts ? <DiffCounts additions={counts.additions} deletions={counts.deletions} /> : null}
        <button type="button" aria-expanded={open} className="text-[length:var(--chat-caption-size)] underline" onClick={() => setOpen((value) => !value)}>
          {open ? `Hide the diff of ${name}` : `Show the diff of ${name}`}
        </button>
      </div>
      {open ? filePatches(path, diffs).map((patch, index) => <DiffBlock key={index} patch={patch} />) : null}
    </div>
  );
}

export function SearchResultLink({ link }: { link: Pick<WebLink, "url" | "title"> }) {
  const safe = safeSearchLink(link.url);
  const title = link.title.trim() || safe?.domain || link.url;
  const body = (
    <>
      <span aria-hidden className="inline-flex size-5 items-center justify-center rounded bg-muted text-[length:var(--chat-caption-size)] uppercase">
        {(safe?.domain ?? title).slice(0, 1)}
      </span>
      <span className="min-w-0 flex-1 truncate">{title}</span>
      {safe ? <span className="text-muted-foreground text-[length:var(--chat-caption-size)]">{safe.domain}</span> : null}
    </>
  );
  if (!safe) return <span data-search-result="inert" className="flex items-center gap-2">{body}</span>;
  const opener = pageLinkOpener();
  return (
    <a
      data-search-result="link"
      href={safe.href}
      target="_blank"
      rel="noopener noreferrer"
      className="flex items-center gap-2 hover:underline"
      onClick={(event) => {
        if (!opener.handlesClicks) return;
        event.preventDefault();
        void opener.open(safe.href);
      }}
    >
      {body}
    </a>
  );
}

function SearchResults({ query, links, running }: { query: string; links: readonly WebLink[]; running: boolean }) {
  return (
    <div className="flex flex-col gap-1" data-search-results>
      <div className="flex items-center gap-2">
        {query ? <span className="rounded-full border px-2 text-[length:var(--chat-caption-size)]">{query}</span> : null}
        <span className="text-muted-foreground text-[length:var(--chat-caption-size)]">{running ? "Searching" : `Read ${links.length} ${links.length === 1 ? "source" : "sources"}`}</span>
      </div>
      <ul className="flex flex-col gap-0.5">
        {links.map((link) => (
          <li key={link.url}>
            <SearchResultLink link={link} />
          </li>
        ))}
      </ul>
    </div>
  );
}

function QuestionAnswers({ row, running }: { row: ToolRow; running: boolean }) {
  return (
    <dl className="flex flex-col gap-1" data-question-answers>
      {questionRows(row).map((entry, index) => (
        <div key={index}>
          <dt className="font-medium">{entry.header || entry.question}</dt>
          <dd>{entry.answer || (running ? "Waiting for an answer" : "No answer recorded")}</dd>
          {entry.detail ? <dd className="text-muted-foreground text-[length:var(--chat-caption-size)]">{entry.detail}</dd> : null}
        </div>
      ))}
    </dl>
  );
}

function ErrorBody({ text }: { text: string }) {
  if (looksLikeStackTrace(text)) return <StackTrace text={text} defaultOpen={text.includes("\n")} />;
  return (
    <div data-tool-error className="rounded border border-destructive/40 px-2 py-1">
      <p className="font-medium text-destructive text-[length:var(--chat-caption-size)]">Error</p>
      <pre className="font-mono text-[length:var(--chat-mono-size)] whitespace-pre-wrap break-words">{text}</pre>
    </div>
  );
}

function PlainOutput({ row }: { row: ToolRow }) {
  const [all, setAll] = useState(false);
  const cut = truncateOutput(row.output);
  const text = all ? row.output.replace(/\r\n/g, "\n").replace(/\n+$/, "") : cut.text;
  const total = text === "" ? 0 : row.output.replace(/\r\n/g, "\n").replace(/\n+$/, "").split("\n").length;
  if (text === "") return null;
  const more = cut.omitted > 0 && !all ? (
    <button type="button" className="self-start text-[length:var(--chat-caption-size)] underline" onClick={() => setAll(true)}>
      {`Show all ${total} lines`}
    </button>
  ) : null;
  const path = row.input && typeof row.input["file_path"] === "string" ? row.input["file_path"] : row.input && typeof row.input["path"] === "string" ? row.input["path"] : undefined;
  return (
    <div className="flex flex-col gap-1">
      {hasAnsi(text) ? <OutputLines text={text} failed={false} /> : <CodeView content={text} output {...(path ? { path } : {})} />}
      {more}
    </div>
  );
}

export function SubagentShellStep({ shell }: { shell: SubagentShell }) {
  const output = shell.output.replace(/\r\n/g, "\n").replace(/\n+$/, "");
  return (
    <div>
      <span>{`${shell.failed ? "Failed" : "Ran"} ${shell.description || shell.command}`}</span>
      <OutputLines text={`$ ${shell.command}\n${output}`} failed={shell.failed} />
      {output !== "" ? <CopyButton text={stripAnsi(output)} label="Copy output" /> : null}
    </div>
  );
}

function SubagentTranscript({ row }: { row: ToolRow }) {
  const messages = subagentMessages(row);
  if (messages.length === 0) return null;
  const prompt = typeof row.input?.["prompt"] === "string" ? row.input["prompt"] : "";
  const steps = prompt && !messages.some((message) => message.role === "user" && message.text.trim() === prompt.trim()) ? [{ role: "user" as const, text: prompt }, ...messages] : messages;
  const labels = { assistant: "Subagent", user: "Instruction", thought: "Thinking", tool: "Tool" } as const;
  return (
    <ol className="flex flex-col gap-1" data-subagent-transcript>
      {steps.map((step, index) => (
        <li key={index} className="flex flex-col gap-0.5">
          <span className="text-muted-foreground text-[length:var(--chat-caption-size)]">{labels[step.role]}</span>
          {"shell" in step && step.shell ? (
            <SubagentShellStep shell={step.shell} />
          ) : (
            <p className="whitespace-pre-wrap break-words">{truncateOutput(step.text, { head: 12, tail: 6 }).text}</p>
          )}
        </li>
      ))}
    </ol>
  );
}

// ---- the card ----

function approvalPending(approval: ToolApproval | undefined): boolean {
  return approval !== undefined && approval.approved === undefined && approval.resolution === undefined && approval.optionId === undefined;
}

export function ToolCard({ part, running }: { part: ToolCallPart; running: boolean }) {
  const context = useSessionViewContext();
  const row = toolRowFromPart(part);
  const approval = part.approval;
  const partState = toolPartState(row, approval);
  const permission = approvalPending(approval) ? context.pendingPermission(row.toolCallId) : undefined;
  const task = context.backgroundTask(row.toolCallId);
  const artifacts = artifactIds(row.output);
  const facts = headerFacts({ row, partState, approvalPending: permission !== undefined, task, artifacts: artifacts.length > 0, turnOver: !running });
  const command = isCommandCard(row);
  const commandText = shellCommand(row) ?? "";
  const plan = switchModePlan(row);
  const questions = questionRows(row).length > 0;
  const subagent = subagentMessages(row).length > 0;
  const search = webSearchOf(row);
  const [toggled, setToggled] = useState<boolean | null>(null);
  const body = hasBody(row, facts, artifacts.length > 0 && row.output.trim() === artifacts.map((id) => `mirtolex-page:${id}`).join("\n"), { subagent, questions });
  const open = body && (toggled ?? openByDefault({ row, partState, facts, answered: !!approval && !permission, questions }));

  if (compactionInfo(row) && row.status === "completed" && !permission) {
    return <Divider kind="event" label={compactionCaption(row) ?? "Conversation compacted"} />;
  }

  const title = toolCardTitle(row, { artifactTitle: artifactTitle(row.output), search: search ? searchTitle(search.query) : undefined, mcp: !!mcpIdentity(row), planHeading: plan, commandText, name: String(part.toolName ?? "") });
  const start = Date.parse(row.runningAt ?? row.startedAt ?? "");
  // An unfinished call has no duration: it runs (a live clock) or its turn left it unfinished.
  const duration = permission || facts.state === "running" || isUnfinished(row) ? undefined : finishedDuration(row, compactionInfo(row)?.durationMs);
  const exit = facts.exitCode;
  const calls = subagentCallCount(part);
  const diffStats = diffTotals(diffStatsByPath(row.diffs));
  const runningNow = facts.state === "running";

  let main: ReactNode = null;
  if (plan !== undefined) {
    const outcome = /\bapproved\b/i.test(row.output) ? "approved" : /\b(?:rejected|declined|denied|abandoned)\b/i.test(row.output) ? "discarded" : "draft";
    main = <PlanReviewCard title="Proposed plan" markdown={plan} entries={[]} status={outcome} defaultOpen />;
  } else if (questions) main = <QuestionAnswers row={row} running={runningNow} />;
  else if (search && !permission) main = <SearchResults query={search.query} links={search.results} running={runningNow} />;
  else if (command) {
    main = (
      <CommandOutput
        command={commandText}
        output={row.output}
        error={row.error}
        running={runningNow}
        failed={facts.failed}
        awaitingApproval={permission !== undefined}
        startedAt={Number.isFinite(start) ? start : undefined}
        activity={context.sandboxActivity}
        now={context.now}
      />
    );
  } else if (facts.failed && (row.output.trim() !== "" || row.error.trim() !== "")) main = <ErrorBody text={errorTail(row)} />;
  else if (!(row.diffs.length > 0 && !row.output.includes("\n"))) main = <PlainOutput row={row} />;

  return (
    <div data-tool-card={row.toolCallId} data-tool-state={facts.state} className="flex flex-col gap-1">
      <div className="rounded-[var(--chat-card-radius)] border">
        <div className="flex items-center gap-2 px-3 py-1.5 text-[length:var(--chat-ui-size)]">
          <button type="button" aria-expanded={body ? open : undefined} disabled={!body} className="flex min-w-0 flex-1 items-center gap-2 text-left" onClick={() => setToggled(!open)}>
            <StateIcon facts={facts} row={row} command={command} />
            {facts.label ? <span data-tool-label className="text-muted-foreground">{facts.label}</span> : null}
            <span data-tool-title className={cn("min-w-0 truncate", command && "font-mono")}>{command ? commandName(commandText) : title}</span>
            {exit !== undefined ? (
              <span data-exit-badge={exit === 0 ? "ok" : "failed"} className={cn("rounded border px-1 text-[length:var(--chat-caption-size)]", exit !== 0 && "border-destructive text-destructive")}>
                {`exit ${exit}`}
              </span>
            ) : null}
            {duration !== undefined ? (
              <span className="text-muted-foreground tabular-nums text-[length:var(--chat-caption-size)]" data-tool-duration>
                {exit === 0 ? `· ${toolDurationText(duration)}` : toolDurationText(duration)}
              </span>
            ) : runningNow && !permission && Number.isFinite(start) && row.toolKind !== "switch_mode" ? (
              <span className="text-muted-foreground text-[length:var(--chat-caption-size)]">
                <LiveDuration since={start} now={context.now} />
              </span>
            ) : null}
            {body ? <span aria-hidden className={cn("ml-auto transition-transform", open && "rotate-90")}>›</span> : null}
          </button>
          {calls > 0 ? <span className="text-muted-foreground text-[length:var(--chat-caption-size)]">{calls === 1 ? "1 call" : `${calls} calls`}</span> : null}
          {task?.state === "running" && task.canStop ? (
            <button type="button" disabled={!context.canAnswer} className="rounded border px-2 text-[length:var(--chat-caption-size)]" onClick={() => context.stopBackgroundTask(row.toolCallId)}>
              Stop
            </button>
          ) : null}
          {diffStats.files > 0 ? <DiffCounts additions={diffStats.additions} deletions={diffStats.deletions} /> : null}
          {command && commandStatusText(facts) ? <span className="sr-only" role="status">{commandStatusText(facts)}</span> : null}
        </div>
        {open ? (
          <div className="flex flex-col gap-2 border-t px-3 py-2" data-tool-body>
            {subagent ? <SubagentTranscript row={row} /> : null}
            {row.diffs.length > 0 ? <DiffCard diffs={row.diffs} /> : null}
            {row.images.length > 0 ? <ToolImages images={row.images} /> : null}
            {main}
          </div>
        ) : null}
        {permission ? (
          <div className="border-t px-3 py-2">
            <PermissionCard
              toolCallId={row.toolCallId}
              item={permission}
              subject={{ title: stripStatusPrefix(row.title) || permission.title, toolKind: row.toolKind, input: permission.payload.input ?? row.input, mcp: !!mcpIdentity(row) }}
              targetShown={open && (command || row.diffs.length > 0)}
              {...(row.subagentOf ? { subagent: row.subagentOf } : {})}
            />
          </div>
        ) : null}
      </div>
      {artifacts.map((id) => (
        <p key={id} className="text-muted-foreground text-[length:var(--chat-caption-size)]">
          This page can be opened in the Mirtolex web console.
        </p>
      ))}
    </div>
  );
}

export { toolTitle };
