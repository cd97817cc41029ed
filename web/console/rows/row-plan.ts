// Which row each thread record becomes, with the dividers, separator and controls that depend on its
// neighbours. One pass per change of the records; unchanged rows keep their model object, so a
// streaming flush re-renders only the row that changed.
import { listedHarnessLabel } from "../composer/harness-labels.ts";
import type { SystemEvent } from "../transcript/transcript-message.ts";
import { firstDifference } from "../transcript/prefix-map.ts";
import { eventText } from "../transcript/system-event-text.ts";
import type { ThreadRecord } from "../transcript/thread-record.ts";
import { agentOf, createdAtOf, customOf, eventOf, isRunning, partsOf, stringField, textOfPart, type AgentField } from "./record-fields.ts";
import { isUsageLimitText, turnSeparatorLabel } from "./row-texts.ts";

export type RowKind =
  | "account-moved"
  | "workflow-stage"
  | "delegation"
  | "user"
  | "usage-limit"
  | "assistant"
  | "question"
  | "event"
  | "note";

export interface RowModel {
  readonly id: string;
  readonly record: ThreadRecord;
  readonly kind: RowKind;
  /** The divider's label for event rows, the stage label for workflow-stage rows. */
  readonly label: string | undefined;
  readonly agentDivider: string | undefined;
  readonly historyDivider: string | undefined;
  /** Present after a finished turn that used tools; its label only past 60 s. */
  readonly turnSeparator: { readonly label: string | undefined } | undefined;
  readonly meta: boolean;
  /** The fork message id the edit-and-resend control of a user row is fed with. */
  readonly editForkId: string | undefined;
  /** The last assistant row of an idle thread shows its actions without hover. */
  readonly actionsShown: boolean;
  readonly attention: boolean;
}

export type Lineage =
  | { readonly kind: "fork" }
  | { readonly kind: "continue"; readonly target?: string; readonly source: string };

export interface RowPlanOptions {
  readonly lineage?: Lineage;
  readonly harnessLabel?: (harness: string) => string;
  readonly modelLabel?: (model: string) => string;
}

export interface RowPlan {
  /** The ids of the records that draw a row, in order. */
  readonly ids: readonly string[];
  /** The row models, in the order of `ids`. */
  readonly rows: readonly RowModel[];
  readonly indexOf: ReadonlyMap<string, number>;
  readonly scan: PlanScan;
}

// What the pass knew before each record, so the next pass can start where the records changed.
interface PlanScan {
  readonly records: readonly ThreadRecord[];
  readonly turnActive: boolean;
  readonly options: RowPlanOptions | null;
  readonly lastInherited: number;
  readonly lastAssistant: number;
  readonly before: ScanArrays;
}

// Per record index, what the pass knew before it. Shared by the plans of one streaming session:
// only the newest plan may change them in place; a pass from an older plan copies them first.
interface ScanArrays {
  owner: object | null;
  readonly agent: (RecordFacts | undefined)[];
  readonly time: (number | undefined)[];
  readonly rows: number[];
}

/** The row model of a record id in a plan. */
export function rowOf(plan: RowPlan, id: string): RowModel | undefined {
  const index = plan.indexOf.get(id);
  return index === undefined ? undefined : plan.rows[index];
}

export const EMPTY_PLAN: RowPlan = Object.freeze({
  ids: [],
  rows: [],
  indexOf: new Map(),
  scan: { records: [], turnActive: false, options: null, lastInherited: -1, lastAssistant: -1, before: { owner: null, agent: [], time: [], rows: [] } },
});

const same = (value: string) => value;

function historyText(lineage: Lineage): string {
  if (lineage.kind === "fork") return "Forked here · earlier messages are from the original session";
  return lineage.target
    ? `Continued in ${lineage.target} · earlier messages are from ${lineage.source}`
    : `Continued here · earlier messages are from ${lineage.source}`;
}

function agentDividerText(previous: AgentField | undefined, current: AgentField | undefined, options: RowPlanOptions): string | undefined {
  if (!previous || !current || !previous.harness || !current.harness) return undefined;
  const harnessLabel = options.harnessLabel ?? ((harness: string) => listedHarnessLabel(harness) || harness);
  const modelLabel = options.modelLabel ?? same;
  if (previous.harness !== current.harness) {
    return `Switched to ${harnessLabel(current.harness)}${current.model ? ` · ${modelLabel(current.model)}` : ""}`;
  }
  if (previous.model && current.model && previous.model !== current.model) return `Model changed to ${modelLabel(current.model)}`;
  return undefined;
}

// Per record, the facts that depend on the record alone.
interface RecordFacts {
  readonly custom: Record<string, unknown>;
  readonly attention: boolean;
  readonly toolMessage: boolean;
  readonly inherited: boolean;
  readonly event: ReturnType<typeof eventOf>;
  readonly hasText: boolean;
  /** All parts are text, and the text is a usage-limit reply. */
  readonly usageLimit: boolean;
  readonly time: number | undefined;
  readonly forkMessageId: string | undefined;
}

const factsCache = new WeakMap<ThreadRecord, RecordFacts>();

function factsOf(record: ThreadRecord): RecordFacts {
  let facts = factsCache.get(record);
  if (facts) return facts;
  const custom = customOf(record);
  const parts = partsOf(record);
  const texts: string[] = [];
  let onlyText = parts.length > 0;
  for (const part of parts) {
    const text = textOfPart(part);
    if (text === undefined) onlyText = false;
    else texts.push(text);
  }
  facts = {
    custom,
    attention: typeof custom["attention"] === "string",
    toolMessage: custom["toolMessage"] === true,
    inherited: custom["inherited"] === true,
    event: eventOf(custom),
    hasText: texts.some((text) => text.trim() !== ""),
    usageLimit: onlyText && isUsageLimitText(texts.join("\n")),
    time: createdAtOf(record)?.getTime(),
    forkMessageId: stringField(custom, "forkMessageId"),
  };
  factsCache.set(record, facts);
  return facts;
}

function userKind(facts: RecordFacts): RowKind | null {
  const custom = facts.custom;
  if (custom["reclaimContinue"] === true) return null;
  if (custom["accountMoved"] === true) return "account-moved";
  if (stringField(custom, "workflowStage")) return "workflow-stage";
  const delegation = custom["delegation"] as { kind?: unknown } | undefined;
  if (delegation && (delegation.kind === "result" || delegation.kind === "question")) return "delegation";
  return "user";
}

function sameModel(a: RowModel, b: RowModel): boolean {
  return (
    a.record === b.record &&
    a.kind === b.kind &&
    a.label === b.label &&
    a.agentDivider === b.agentDivider &&
    a.historyDivider === b.historyDivider &&
    a.turnSeparator?.label === b.turnSeparator?.label &&
    (a.turnSeparator === undefined) === (b.turnSeparator === undefined) &&
    a.meta === b.meta &&
    a.editForkId === b.editForkId &&
    a.actionsShown === b.actionsShown &&
    a.attention === b.attention
  );
}

export const NO_OPTIONS: RowPlanOptions = Object.freeze({});

function lastIndexWhere(records: readonly ThreadRecord[], test: (record: ThreadRecord) => boolean): number {
  for (let index = records.length - 1; index >= 0; index -= 1) if (test(records[index]!)) return index;
  return -1;
}

/**
 * The rows of the records. Given the previous plan, the pass starts just before the first record
 * that changed (a streaming flush changes only the tail) and keeps every unchanged row's model.
 */
export function planRows(
  records: readonly ThreadRecord[],
  turnActive: boolean,
  options: RowPlanOptions = NO_OPTIONS,
  previous: RowPlan = EMPTY_PLAN,
): RowPlan {
  const before = previous.scan;
  const lastInherited = options.lineage ? lastIndexWhere(records, (record) => factsOf(record).inherited) : -1;
  const lastAssistant = turnActive ? -1 : lastIndexWhere(records, (record) => record.role === "assistant" && !factsOf(record).attention);
  // A turn starting or ending moves only the last assistant row, handled below.
  let from = before.options === options ? firstDifference(records, before.records) : 0;
  // A session resume's row depends on the record after it.
  from = Math.max(0, from - 1);
  for (const moved of [before.lastInherited, lastInherited, before.lastAssistant, lastAssistant]) {
    if (moved >= 0 && moved < from && (before.lastInherited !== lastInherited || before.lastAssistant !== lastAssistant)) from = moved;
  }
  const kept = before.before.rows[from] ?? 0;
  const ids = previous.ids.slice(0, kept);
  const rows = previous.rows.slice(0, kept);
  let previousAgent = from > 0 ? before.before.agent[from] : undefined;
  let lastNonResumeTime = from > 0 ? before.before.time[from] : undefined;
  const owned = before.before.owner === previous.scan;
  const scanned: ScanArrays = owned
    ? before.before
    : { owner: null, agent: before.before.agent.slice(0, from), time: before.before.time.slice(0, from), rows: before.before.rows.slice(0, from) };
  const { agent: agentBefore, time: timeBefore, rows: rowsBefore } = scanned;
  agentBefore.length = from;
  timeBefore.length = from;
  rowsBefore.length = from;
  for (let index = from; index < records.length; index += 1) {
    agentBefore.push(previousAgent);
    timeBefore.push(lastNonResumeTime);
    rowsBefore.push(ids.length);
    const record = records[index]!;
    const facts = factsOf(record);
    const id = String(record.id ?? "");
    let kind: RowKind | null;
    let label: string | undefined;
    let agentDivider: string | undefined;
    let turnSeparator: RowModel["turnSeparator"];
    let editForkId: string | undefined;
    const running = isRunning(record);
    if (record.role === "user") {
      kind = userKind(facts);
      if (kind === "account-moved") label = "Moved to another AI account";
      if (kind === "workflow-stage") label = stringField(facts.custom, "workflowStage");
      if (kind === "user") editForkId = previousAgent?.forkMessageId;
    } else if (record.role === "assistant") {
      kind = !running && facts.usageLimit ? "usage-limit" : "assistant";
      if (!facts.attention) {
        if (previousAgent && previousAgent.inherited === facts.inherited) {
          agentDivider = agentDividerText(agentOf(previousAgent.custom), agentOf(facts.custom), options);
        }
        const work = facts.custom["turnWork"] as { hadTools?: unknown; elapsedMs?: unknown } | undefined;
        if (!running && work?.hadTools === true) {
          turnSeparator = { label: turnSeparatorLabel(typeof work.elapsedMs === "number" ? work.elapsedMs : null) };
        }
      }
    } else {
      const event = facts.event;
      if (event?.kind === "session_resumed") {
        const next = records[index + 1];
        const nextFacts = next ? factsOf(next) : undefined;
        kind = next?.role === "system" && nextFacts?.event?.kind === "session_resumed" && nextFacts.inherited === facts.inherited ? null : "event";
        const time = facts.time;
        const gapMs = time !== undefined && lastNonResumeTime !== undefined ? time - lastNonResumeTime : undefined;
        label = eventText(event as unknown as SystemEvent, gapMs !== undefined ? { gapMs } : {});
      } else if (event?.kind === "question_answered") {
        kind = "question";
      } else if (event) {
        label = eventText(event as unknown as SystemEvent);
        kind = label ? "event" : "note";
      } else {
        kind = "note";
      }
    }
    if (record.role === "assistant" && !facts.attention && !facts.toolMessage) previousAgent = facts;
    if (record.role !== "user" && facts.event?.kind !== "session_resumed") {
      const time = facts.time;
      if (time !== undefined) lastNonResumeTime = time;
    }
    if (kind === null) continue;
    const showsMeta =
      (kind === "user" || kind === "assistant" || kind === "usage-limit") &&
      !facts.attention &&
      !running &&
      partsOf(record).length > 0 &&
      (facts.hasText || facts.time !== undefined);
    const historyDivider =
      index === lastInherited && options.lineage && record.role !== "user" ? historyText(options.lineage) : undefined;
    const candidate: RowModel = {
      id,
      record,
      kind,
      label,
      agentDivider,
      historyDivider,
      turnSeparator,
      meta: showsMeta,
      editForkId,
      actionsShown: index === lastAssistant,
      attention: facts.attention,
    };
    const earlier = ids.length < previous.ids.length && previous.ids[ids.length] === id ? previous.rows[ids.length] : rowOf(previous, id);
    ids.push(id);
    rows.push(earlier && sameModel(earlier, candidate) ? earlier : candidate);
  }
  agentBefore.push(previousAgent);
  timeBefore.push(lastNonResumeTime);
  rowsBefore.push(ids.length);
  let sameIds = previous.ids.length === ids.length;
  for (let index = kept; sameIds && index < ids.length; index += 1) sameIds = previous.ids[index] === ids[index];
  const keptIds = sameIds ? previous.ids : ids;
  let indexOf = previous.indexOf;
  if (!sameIds) {
    const built = new Map<string, number>();
    ids.forEach((id, index) => built.set(id, index));
    indexOf = built;
  }
  const scan: PlanScan = { records, turnActive, options, lastInherited, lastAssistant, before: scanned };
  scanned.owner = scan;
  return { ids: keptIds, rows, indexOf, scan };
}
