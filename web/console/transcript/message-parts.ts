// The parts of one message, block by block: child tool calls under their parent, quiet exploration
// calls gathered into groups, texts joined across what was left out.
import type { TranscriptBlock, TranscriptMessage, ToolBlock } from "./transcript-message.ts";
import { artifactIds } from "../live/page-artifact-links.ts";
import { issueBlockText } from "./issue-block.ts";
import { subagentOf } from "../chat/content-readers.ts";
import { isReadOnlyCommand } from "./read-only-command-classifier.ts";
import type { PermissionDecision, PermissionItem } from "./session-state.ts";
import { subagentMessages } from "./subagent-traces.ts";
import { isBackgroundTool, shellCommand, toolExitCode, webSearchOf } from "./tool-captions.ts";
import { ASYNC_LAUNCH_TEXT, toolRow } from "./tool-row.ts";
import { toolApproval } from "./tool-approval.ts";
import type { ToolRowMetadata } from "./tool-part-readers.ts";
import type { ThreadRecordPart } from "./thread-record.ts";

type Part = ThreadRecordPart;
type ToolCallPart = Extract<Part, { type: "tool-call" }>;

/** Where a tool block stands, which its part depends on beside the block itself. */
export interface ToolPlacement {
  /** The message is the last agent message of an active turn. */
  readonly running: boolean;
  /** The parent's title, for a child drawn after its parent. */
  readonly subagentOf: string;
  readonly childCount: number;
  readonly childrenStartedAt: number | undefined;
  readonly childrenUpdatedAt: number | undefined;
}

export interface PartContext {
  readonly permissions: readonly PermissionItem[];
  readonly decisions: Readonly<Record<string, PermissionDecision>>;
  /** The message is the last agent message of an active turn. */
  readonly running: boolean;
  /** User messages draw every child call and group calls that have a parent. */
  readonly userRules: boolean;
}

/** Caches each block's part, and counts what it has to build. */
export interface PartCache {
  textPart(block: TranscriptBlock, build: () => Part): Part;
  toolPart(block: ToolBlock, key: ToolPartKey, build: () => ToolCallPart): ToolCallPart;
}

export interface ToolPartKey {
  readonly permissions: readonly PermissionItem[];
  readonly decisions: Readonly<Record<string, PermissionDecision>>;
  readonly placement: ToolPlacement;
}

const QUIET_KINDS = /^(?:read|file|list|tree|search|grep|glob|find)$/i;
const PATH_KEYS = ["path", "file_path", "abs_path", "directory", "dir"] as const;
const QUERY_KEYS = ["query", "pattern", "regex"] as const;

function time(value: string | undefined): number | undefined {
  if (typeof value !== "string") return undefined;
  const parsed = Date.parse(value);
  return Number.isNaN(parsed) ? undefined : parsed;
}

function isTerminal(status: string): boolean {
  return status === "completed" || status === "failed";
}

function firstInput(input: Record<string, unknown> | undefined, keys: readonly string[]): string | undefined {
  for (const key of keys) {
    const value = input?.[key];
    if (typeof value === "string" && value.trim() !== "") return value;
  }
  return undefined;
}

function jsonText(value: unknown): string {
  try {
    return JSON.stringify(value) ?? "{}";
  } catch {
    return "{}";
  }
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function hasApproval(block: ToolBlock, context: PartContext): boolean {
  return (
    context.permissions.some((item) => item.toolCallId === block.toolCallId) ||
    Object.hasOwn(context.decisions, block.toolCallId)
  );
}

function hasOwnSubagentMessages(block: ToolBlock): boolean {
  return subagentMessages(toolRow(block)).length > 0;
}

function parentIdOf(block: ToolBlock): string | undefined {
  const parent = subagentOf(block.meta)?.parentToolCallId;
  return typeof parent === "string" && parent !== "" && parent !== block.toolCallId ? parent : undefined;
}

function isQuiet(block: ToolBlock, hasChildren: boolean, hasParent: boolean, context: PartContext): boolean {
  if (hasChildren || (hasParent && !context.userRules)) return false;
  if (block.status === "failed" || (block.diffs?.length ?? 0) > 0 || (block.images?.length ?? 0) > 0) return false;
  const row = toolRow(block);
  const exit = toolExitCode(row);
  const command = shellCommand(row) ?? "";
  const quietKind =
    QUIET_KINDS.test(block.toolKind ?? "") ||
    (command !== "" && !isBackgroundTool(row) && (exit === undefined || exit === 0) && isReadOnlyCommand(command));
  if (!quietKind || webSearchOf(row)) return false;
  if (artifactIds(block.output ?? "").length > 0) return false;
  return !hasApproval(block, context);
}

export interface GroupMember {
  readonly toolCallId: string;
  readonly title: string;
  readonly toolKind: string;
  readonly status: string;
  readonly subject: string;
  readonly query?: string;
  readonly path?: string;
  readonly output?: string;
  readonly locationCount?: number;
  readonly startedAt?: string;
  readonly updatedAt?: string;
}

const members = new WeakMap<ToolBlock, GroupMember>();

function groupMember(block: ToolBlock): GroupMember {
  let member = members.get(block);
  if (member) return member;
  const path = firstInput(block.input, PATH_KEYS);
  const query = firstInput(block.input, QUERY_KEYS);
  const command = firstInput(block.input, ["command"]);
  member = {
    toolCallId: block.toolCallId,
    title: block.title,
    toolKind: block.toolKind ?? "",
    status: block.status,
    subject: query ?? path ?? command ?? block.title,
    ...(query === undefined ? {} : { query }),
    ...(path === undefined ? {} : { path }),
    ...(block.output ? { output: block.output } : {}),
    ...(block.locationCount === undefined ? {} : { locationCount: block.locationCount }),
    ...(block.startedAt ? { startedAt: block.startedAt } : {}),
    ...(block.updatedAt ? { updatedAt: block.updatedAt } : {}),
  };
  members.set(block, member);
  return member;
}

function isAsyncLaunch(block: ToolBlock): boolean {
  return typeof block.output === "string" && block.output.startsWith(ASYNC_LAUNCH_TEXT);
}

function buildToolPart(block: ToolBlock, context: PartContext, placement: ToolPlacement, parentId?: string): ToolCallPart {
  const launchedRunning = placement.running && block.status === "completed" && isAsyncLaunch(block);
  const status = launchedRunning ? "in_progress" : block.status;
  const startedAtMs = time(block.startedAt);
  const runningAtMs = time(block.runningAt);
  const childrenStarted = placement.childrenStartedAt;
  const runningAt =
    block.runningAt !== undefined && childrenStarted !== undefined && runningAtMs !== undefined && childrenStarted < runningAtMs
      ? undefined
      : block.runningAt;
  const childrenUpdated = placement.childrenUpdatedAt;
  const updatedAtMs = time(block.updatedAt);
  const updatedAt =
    childrenUpdated !== undefined && isAsyncLaunch(block) && (updatedAtMs === undefined || childrenUpdated > updatedAtMs)
      ? new Date(childrenUpdated).toISOString()
      : block.updatedAt;
  const startMs = (runningAt === undefined ? undefined : runningAtMs) ?? startedAtMs;
  const endMs = time(updatedAt);
  const terminal = isTerminal(status);
  const timing =
    startMs === undefined
      ? undefined
      : { startedAt: startMs, ...(terminal && endMs !== undefined && endMs >= startMs ? { completedAt: endMs } : {}) };
  const args = isPlainObject(block.input) ? block.input : {};
  const approval = toolApproval(block.toolCallId, context.permissions, context.decisions);
  const row: ToolRowMetadata = {
    title: block.title,
    status,
    toolKind: block.toolKind ?? "",
    ...(block.output === undefined ? {} : { output: block.output }),
    ...(block.diffs === undefined ? {} : { diffs: block.diffs }),
    ...(block.images === undefined ? {} : { images: block.images }),
    ...(block.error === undefined ? {} : { error: block.error }),
    ...(block.locationCount === undefined ? {} : { locationCount: block.locationCount }),
    ...(block.startedAt === undefined ? {} : { startedAt: block.startedAt }),
    ...(runningAt === undefined ? {} : { runningAt }),
    ...(updatedAt === undefined ? {} : { updatedAt }),
    ...(block.meta === undefined ? {} : { meta: block.meta }),
    ...(placement.subagentOf === "" ? {} : { subagentOf: placement.subagentOf }),
    ...(placement.childCount > 0 ? { subagentCalls: placement.childCount } : {}),
  };
  const result =
    terminal && !launchedRunning
      ? {
          status,
          ...(block.output === undefined ? {} : { output: block.output }),
          ...(block.diffs === undefined ? {} : { diffs: block.diffs }),
          ...(block.images === undefined ? {} : { images: block.images }),
          ...(block.error === undefined ? {} : { error: block.error }),
          ...(block.locationCount === undefined ? {} : { locationCount: block.locationCount }),
        }
      : undefined;
  return {
    type: "tool-call",
    toolCallId: block.toolCallId,
    toolName: block.toolKind || "tool",
    args: args as ToolCallPart["args"] & object,
    argsText: jsonText(args),
    ...(result === undefined ? {} : { result }),
    isError: status === "failed",
    ...(approval === undefined ? {} : { approval }),
    ...(timing === undefined ? {} : { timing }),
    ...(parentId === undefined ? {} : { parentId }),
    providerMetadata: { mirtolex: row as unknown as Record<string, never> },
  };
}

function textPartOf(block: TranscriptBlock, leadingUserText: boolean): Part | undefined {
  switch (block.kind) {
    case "text":
      return { type: "text", text: leadingUserText ? issueBlockText(block.text) : block.text };
    case "thought": {
      const times = {
        ...(block.startedAt ? { startedAt: block.startedAt } : {}),
        ...(block.updatedAt ? { updatedAt: block.updatedAt } : {}),
      };
      return {
        type: "reasoning",
        text: block.text,
        ...(Object.keys(times).length > 0 ? { providerMetadata: { mirtolex: times } } : {}),
      };
    }
    case "plan":
      return {
        type: "data-plan",
        data: { entries: block.entries, ...(block.proposalId ? { proposalId: block.proposalId } : {}) },
      };
    case "image":
      return { type: "data-image", data: { image: block.image } };
    case "resource_link":
      return { type: "data-resource-link", data: block };
    case "resource":
      return { type: "data-resource", data: block };
    case "other":
      return { type: "data-other", data: { label: block.label } };
    default:
      return { type: "data-other", data: { label: String((block as { kind?: unknown }).kind ?? "content") } };
  }
}

interface Children {
  readonly byParent: ReadonlyMap<string, readonly ToolBlock[]>;
  readonly parents: ReadonlyMap<ToolBlock, string | undefined>;
}

function childrenIn(blocks: readonly TranscriptBlock[]): Children {
  const ids = new Set<string>();
  for (const block of blocks) if (block.kind === "tool") ids.add(block.toolCallId);
  const byParent = new Map<string, ToolBlock[]>();
  const parents = new Map<ToolBlock, string | undefined>();
  for (const block of blocks) {
    if (block.kind !== "tool") continue;
    const parent = parentIdOf(block);
    parents.set(block, parent);
    if (parent !== undefined && ids.has(parent)) {
      const list = byParent.get(parent) ?? [];
      list.push(block);
      byParent.set(parent, list);
    }
  }
  return { byParent, parents };
}

function placementFor(children: readonly ToolBlock[], running: boolean, subagentOfTitle = ""): ToolPlacement {
  let startedAt: number | undefined;
  let updatedAt: number | undefined;
  let childCount = 0;
  for (const child of children) {
    if (!hasOwnSubagentMessages(child)) childCount += 1;
    const started = time(child.startedAt);
    const updated = time(child.updatedAt);
    if (started !== undefined && (startedAt === undefined || started < startedAt)) startedAt = started;
    if (updated !== undefined && (updatedAt === undefined || updated > updatedAt)) updatedAt = updated;
  }
  return { running, subagentOf: subagentOfTitle, childCount, childrenStartedAt: startedAt, childrenUpdatedAt: updatedAt };
}

function messageIdOf(block: TranscriptBlock): string | undefined {
  return block.kind === "text" ? block.messageId : undefined;
}

/** The parts of a message under the context, through the block cache. */
export function messageParts(message: TranscriptMessage, context: PartContext, cache: PartCache): Part[] {
  const blocks = Array.isArray(message.blocks) ? message.blocks : [];
  const children = childrenIn(blocks);
  const parts: Part[] = [];
  let group: GroupMember[] = [];
  // The text part the next text joins when blocks were left out in between.
  let joinable: { index: number; messageId: string | undefined } | undefined;
  let skipped = false;
  let firstText = true;

  const qualifies = (block: ToolBlock) => context.userRules || hasApproval(block, context) || hasOwnSubagentMessages(block);
  const flushGroup = () => {
    if (group.length === 0) return;
    parts.push({
      type: "data-tool-group",
      data: { id: group[0]!.toolCallId, members: group, settled: !context.running },
    });
    group = [];
    joinable = undefined;
  };
  const push = (part: Part) => {
    flushGroup();
    parts.push(part);
    joinable = undefined;
    skipped = false;
  };
  const toolPart = (block: ToolBlock, placement: ToolPlacement, parentId?: string) =>
    cache.toolPart(
      block,
      { permissions: context.permissions, decisions: context.decisions, placement },
      () => buildToolPart(block, context, placement, parentId),
    );

  for (const block of blocks) {
    if (block.kind === "tool") {
      const parent = children.parents.get(block);
      const own = children.byParent.get(block.toolCallId) ?? [];
      if (parent !== undefined) {
        const parentInMessage = children.byParent.get(parent)?.includes(block) ?? false;
        if (parentInMessage || !qualifies(block)) {
          skipped = true;
          continue;
        }
      }
      if (isQuiet(block, own.length > 0, parent !== undefined, context)) {
        group.push(groupMember(block));
        joinable = undefined;
        continue;
      }
      push(toolPart(block, placementFor(own, context.running)));
      for (const child of own) {
        if (qualifies(child)) push(toolPart(child, placementFor([], context.running, block.title), block.toolCallId));
      }
      continue;
    }
    const leading = context.userRules && firstText && block.kind === "text";
    if (block.kind === "text") firstText = false;
    if (block.kind === "text" && joinable && skipped && group.length === 0) {
      const previous = parts[joinable.index] as { type: "text"; text: string };
      const other = block.messageId;
      const gap = joinable.messageId !== undefined && other !== undefined && joinable.messageId !== other ? "\n\n" : "";
      parts[joinable.index] = { type: "text", text: `${previous.text}${gap}${block.text}` };
      joinable = { index: joinable.index, messageId: other ?? joinable.messageId };
      skipped = false;
      continue;
    }
    const part = cache.textPart(block, () => textPartOf(block, leading) ?? { type: "data-other", data: { label: "content" } });
    push(part);
    if (block.kind === "text") joinable = { index: parts.length - 1, messageId: messageIdOf(block) };
  }
  flushGroup();
  return parts;
}
