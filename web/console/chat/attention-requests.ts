// The server's questions: permission requests, plan reviews, platform questions and
// elicitations, read into the records the cards show, and the answers built from the user's
// choice. Pure.
import type {
  AskUserAnswer,
  ElicitationField,
  PermissionOption,
  PermissionRequestEvent,
  PlanReviewRequest,
  PlanTransition,
} from "./acp-events.ts";
import type { JsonRpcId } from "./acp-frame.ts";
import { firstText, isObject, nonEmptyText, nonEmptyTexts, type JsonObject } from "./json-values.ts";
import { readPermissionOptions } from "./permission-options.ts";

/** The names the platform's ask-user tool goes by. */
const ASK_USER_TOOL_NAMES: ReadonlySet<string> = new Set(["@mirtolex/ask_user", "@mirtolex/ask-user"]);
/** Kinds of tool call that act on the workspace: approving one is never approving a plan. */
const ACTING_KINDS: ReadonlySet<string> = new Set(["execute", "edit", "delete", "move"]);
const APPROVE_NAME = /(?:approve|implement|continue|allow)/i;
const REJECT_NAME = /(?:reject|deny|decline|not yet|keep planning)/i;

export function questionKey(question: string, options: readonly string[]): string {
  return JSON.stringify([question, options]);
}

function rawInputOf(toolCall: unknown): JsonObject | undefined {
  if (!isObject(toolCall)) return undefined;
  const input = toolCall.rawInput ?? toolCall.raw_input;
  return isObject(input) ? input : undefined;
}

/** The tool-name fields of a tool call, in the order agents fill them. */
function toolNameFields(toolCall: JsonObject): string[] {
  const meta = isObject(toolCall._meta) ? toolCall._meta : {};
  const names = [
    firstText(meta.claudeCode, "toolName", "tool_name"),
    firstText(meta.claude_code, "toolName", "tool_name"),
    firstText(meta.codex, "toolName", "tool_name"),
    firstText(meta.kiro, "toolName", "tool_name"),
    firstText(toolCall, "toolName", "tool_name"),
    firstText(toolCall, "name"),
  ];
  return names.filter((name): name is string => name !== undefined);
}

export interface PermissionQuestion {
  readonly question: string;
  readonly options: string[];
  readonly approvingOptionId: string;
}

/**
 * A platform question the agent asks through a permission request of the ask-user tool. The tool
 * is known by its name fields only: a title is the agent's free text, and a question shown in
 * its place would approve a tool call the user never saw.
 */
export function permissionQuestionOf(params: unknown, options: readonly PermissionOption[]): PermissionQuestion | undefined {
  const toolCall = isObject(params) && isObject(params.toolCall) ? params.toolCall : isObject(params) && isObject(params.tool_call) ? params.tool_call : undefined;
  const rawInput = rawInputOf(toolCall);
  if (!toolCall || !rawInput) return undefined;
  const identities = [...toolNameFields(toolCall), firstText(rawInput, "name"), firstText(rawInput, "tool")];
  if (!identities.some((name) => name !== undefined && ASK_USER_TOOL_NAMES.has(name.trim().toLowerCase()))) return undefined;
  const args = isObject(rawInput.arguments) ? rawInput.arguments : isObject(rawInput.input) ? rawInput.input : rawInput;
  const question = nonEmptyText(args.question);
  const choices = nonEmptyTexts(args.options);
  const approving = options.find((option) => option.kind === "allow_once");
  if (!question || choices.length < 2 || !approving) return undefined;
  return { question, options: choices, approvingOptionId: approving.optionId };
}

export function permissionEventOf(requestId: JsonRpcId, params: JsonObject, forcePrompt?: boolean): PermissionRequestEvent {
  const toolCall = isObject(params.toolCall) ? params.toolCall : {};
  const flag = params.forcePrompt ?? params.force_prompt;
  return {
    requestId,
    toolCallId: firstText(toolCall, "toolCallId", "tool_call_id") ?? "",
    title: firstText(toolCall, "title") ?? firstText(params, "title") ?? "Permission requested",
    options: readPermissionOptions(params.options),
    raw: params,
    forcePrompt: forcePrompt ?? flag === true,
  };
}

function normalisedToolName(toolCall: JsonObject): string {
  const name = toolNameFields(toolCall)[0] ?? "";
  return name.replace(/[\s-]+/g, "_").toLowerCase();
}

/**
 * The plan review a permission stands for, when it leaves or switches out of plan mode. The tool
 * is known by its name fields and kind only: a title is the agent's free text, and "approving a
 * plan" under one would approve whatever the call does. A call that runs, edits, deletes or moves
 * is a permission whatever it is named.
 */
export function planReviewOf(event: PermissionRequestEvent, planModeActive: boolean): PlanReviewRequest | undefined {
  const toolCall = isObject(event.raw.toolCall) ? event.raw.toolCall : {};
  const toolName = normalisedToolName(toolCall);
  const kind = (firstText(toolCall, "kind") ?? "").toLowerCase();
  if (ACTING_KINDS.has(kind)) return undefined;
  const rawInput = rawInputOf(toolCall) ?? {};
  const plan = (firstText(rawInput, "plan") ?? firstText(toolCall, "proposedPlan", "proposed_plan") ?? "").trim();
  const exits = toolName === "exitplanmode" || toolName === "exit_plan_mode";
  const switches = toolName === "switch_mode" || toolName === "switchmode" || kind === "switch_mode";
  let transition: PlanTransition;
  if (exits) transition = "exit_plan_mode";
  else if (switches && (planModeActive || plan !== "")) transition = "switch_mode";
  else return undefined;
  return {
    requestId: event.requestId,
    toolCallId: event.toolCallId,
    title: event.title,
    proposal: {
      proposalId: event.toolCallId || String(event.requestId),
      ...(plan ? { markdown: plan } : {}),
      entries: [],
      source: "permission",
    },
    options: event.options,
    raw: event.raw,
    forcePrompt: event.forcePrompt,
    transition,
  };
}

/** The option that approves or rejects a plan review. */
export function planReviewOption(options: readonly PermissionOption[], decision: "approve" | "reject"): PermissionOption | undefined {
  if (decision === "approve") {
    return (
      options.find((option) => option.kind === "allow_once") ??
      options.find((option) => option.kind.startsWith("allow")) ??
      options.find((option) => APPROVE_NAME.test(option.name))
    );
  }
  return options.find((option) => option.kind.startsWith("reject")) ?? options.find((option) => REJECT_NAME.test(option.name));
}

/** A platform question: a question and any number of options but one. */
export function platformQuestionOf(params: unknown): { question: string; options: string[] } | undefined {
  const question = isObject(params) ? nonEmptyText(params.question) : undefined;
  if (!question || !isObject(params)) return undefined;
  const options = nonEmptyTexts(params.options);
  if (options.length === 1) return undefined;
  return { question, options };
}

/** A sign-in page of a model provider: https on one of the configured hosts, no credentials or fragment. */
export function isProviderSignInUrl(raw: string, hosts: readonly string[]): boolean {
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    return false;
  }
  if (url.protocol !== "https:" || url.username || url.password || url.hash || raw.includes("#")) return false;
  return hosts.includes(url.hostname.toLowerCase());
}

function choicesOf(schema: JsonObject): string[] {
  const alternatives = Array.isArray(schema.oneOf) ? schema.oneOf : Array.isArray(schema.anyOf) ? schema.anyOf : undefined;
  if (alternatives) return alternatives.flatMap((entry) => (isObject(entry) && typeof entry.const === "string" && entry.const !== "" ? [entry.const] : []));
  return nonEmptyTexts(schema.enum);
}

function companionTarget(property: JsonObject): string | undefined {
  const meta = isObject(property._meta) ? property._meta : {};
  const custom = isObject(meta._askUserQuestionCustomAnswer) ? meta._askUserQuestionCustomAnswer : undefined;
  const codex = isObject(meta.codex) ? meta.codex : undefined;
  if (custom?.isCustomAnswer === true) return firstText(custom, "questionId") ?? firstText(property, "questionId") ?? "";
  if (codex?.isOtherAnswer === true) return firstText(codex, "questionId") ?? firstText(property, "questionId") ?? "";
  return undefined;
}

/** The questions of a form elicitation, or none when any property is not a text or choice question. */
export function elicitationFieldsOf(schema: unknown, message: string): ElicitationField[] | undefined {
  const properties = isObject(schema) && isObject(schema.properties) ? schema.properties : undefined;
  if (!properties) return undefined;
  const companions = new Map<string, string>();
  const questions: [string, JsonObject][] = [];
  for (const [name, property] of Object.entries(properties)) {
    const target = isObject(property) ? companionTarget(property) : undefined;
    if (target !== undefined) {
      if (isObject(properties[target])) companions.set(target, name);
      continue;
    }
    if (!isObject(property)) return undefined;
    questions.push([name, property]);
  }
  const fields: ElicitationField[] = [];
  for (const [name, property] of questions) {
    const multiSelect = property.type === "array";
    if (!multiSelect && property.type !== "string") return undefined;
    const options = multiSelect ? (isObject(property.items) ? choicesOf(property.items) : []) : choicesOf(property);
    if (multiSelect && options.length === 0) return undefined;
    const question = nonEmptyText(property.description) ?? (questions.length === 1 ? nonEmptyText(message) : undefined) ?? nonEmptyText(property.title);
    if (!question) return undefined;
    const otherId = companions.get(name);
    fields.push({ id: name, question, options, multiSelect, ...(otherId ? { otherId } : {}) });
  }
  return fields.length > 0 ? fields : undefined;
}

function answersFor(value: unknown): string[] {
  const list = Array.isArray(value) ? value : [value];
  return list.flatMap((item) => (typeof item === "string" && item.trim() !== "" ? [item.trim()] : []));
}

/** The content of an accepted form elicitation, from the user's answer. */
export function elicitationContent(fields: readonly ElicitationField[], answer: AskUserAnswer): JsonObject {
  const byField: Record<string, unknown> =
    typeof answer === "string" || Array.isArray(answer) ? (fields[0] ? { [fields[0].id]: answer } : {}) : (answer as Record<string, unknown>);
  const content: JsonObject = {};
  for (const field of fields) {
    const given = answersFor(byField[field.id]);
    const chosen = given.filter((value) => field.options.includes(value));
    const rest = given.filter((value) => !field.options.includes(value));
    if (rest.length > 0 && field.otherId) content[field.otherId] = rest.join(", ");
    else chosen.push(...rest);
    if (chosen.length > 0) content[field.id] = field.multiSelect ? chosen : chosen[0];
  }
  return content;
}

/** Whether an answer holds anything to send. */
export function isEmptyAnswer(answer: AskUserAnswer): boolean {
  if (typeof answer === "string") return answer.trim() === "";
  if (Array.isArray(answer)) return answersFor(answer).length === 0;
  return false;
}
