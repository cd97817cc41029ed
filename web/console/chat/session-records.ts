// Readers of the state records the agent and the sandbox report. Pure; a record that does not
// read gives undefined, never a throw.
import type {
  AgentAuthStatus,
  BackgroundTask,
  ConfigOption,
  ConfigOptionValue,
  ContextUsage,
  ModelState,
  ModeState,
  PlanMode,
  RateLimitState,
  SessionFailure,
  SessionFailureAction,
  SessionGoal,
  SessionMode,
  SessionModel,
  SlashCommand,
  SlashCommandAction,
  TokenCount,
  TurnQuota,
  TurnUsage,
} from "./acp-state.ts";
import { firstText, isNonNegativeSafeInteger, isObject, optionalText, type JsonObject } from "./json-values.ts";

/** The camelCase key first, then the snake_case one. */
export function either(source: unknown, camel: string, snake: string): unknown {
  if (!isObject(source)) return undefined;
  return source[camel] !== undefined ? source[camel] : source[snake];
}

export function supportsEffortOf(source: unknown): boolean | undefined {
  if (!isObject(source)) return undefined;
  for (const key of ["supportsEffort", "supports_effort", "supportsReasoningEffort", "supports_reasoning_effort"]) {
    if (typeof source[key] === "boolean") return source[key];
  }
  const capabilities = source.capabilities;
  if (!isObject(capabilities)) return undefined;
  for (const key of ["effort", "reasoningEffort", "reasoning_effort"]) {
    if (typeof capabilities[key] === "boolean") return capabilities[key];
  }
  return undefined;
}

function supportsEffortField(source: unknown): { supportsEffort?: boolean } {
  const supports = supportsEffortOf(source);
  return supports === undefined ? {} : { supportsEffort: supports };
}

export function readModeState(value: unknown): ModeState | undefined {
  const currentModeId = firstText(value, "currentModeId") ?? firstText(value, "current_mode_id");
  const list = either(value, "availableModes", "available_modes");
  if (!currentModeId || !Array.isArray(list)) return undefined;
  const availableModes: SessionMode[] = [];
  for (const mode of list) {
    const id = firstText(mode, "id");
    if (!id) continue;
    availableModes.push({ id, name: firstText(mode, "name") ?? id, ...optionalText("description", firstText(mode, "description")) });
  }
  return availableModes.length > 0 ? { currentModeId, availableModes } : undefined;
}

export function readModelState(value: unknown): ModelState | undefined {
  const currentModelId = firstText(value, "currentModelId") ?? firstText(value, "current_model_id");
  const list = either(value, "availableModels", "available_models");
  if (!currentModelId || !Array.isArray(list)) return undefined;
  const availableModels: SessionModel[] = [];
  for (const model of list) {
    const modelId = firstText(model, "modelId", "model_id", "id");
    if (!modelId) continue;
    availableModels.push({
      modelId,
      name: firstText(model, "name") ?? modelId,
      ...optionalText("description", firstText(model, "description")),
      ...supportsEffortField(model),
    });
  }
  return availableModels.length > 0 ? { currentModelId, availableModels } : undefined;
}

function optionValues(list: unknown): ConfigOptionValue[] {
  if (!Array.isArray(list)) return [];
  const values: ConfigOptionValue[] = [];
  for (const entry of list) {
    if (isObject(entry) && Array.isArray(entry.options) && entry.value === undefined) {
      // A group of values: its members count as the option's values.
      values.push(...optionValues(entry.options));
      continue;
    }
    const value = firstText(entry, "value", "id");
    if (!value) continue;
    values.push({
      value,
      name: firstText(entry, "name") ?? value,
      ...optionalText("description", firstText(entry, "description")),
      ...supportsEffortField(entry),
    });
  }
  return values;
}

export function readConfigOptions(list: unknown): ConfigOption[] | undefined {
  if (!Array.isArray(list)) return undefined;
  const options: ConfigOption[] = [];
  for (const entry of list) {
    const configId = firstText(entry, "configId", "config_id", "id");
    if (!configId || !isObject(entry)) continue;
    const rawValue = either(entry, "currentValue", "current_value");
    const currentValue = typeof rawValue === "boolean" ? String(rawValue) : typeof rawValue === "string" && rawValue !== "" ? rawValue : undefined;
    if (currentValue === undefined) continue;
    options.push({
      configId,
      name: firstText(entry, "name") ?? configId,
      currentValue,
      options: optionValues(entry.options),
      ...optionalText("description", firstText(entry, "description")),
      ...optionalText("category", firstText(entry, "category")),
    });
  }
  return options.length > 0 ? options : undefined;
}

export function readPlanMode(value: unknown): PlanMode | undefined {
  if (!isObject(value) || typeof value.active !== "boolean" || typeof value.emulated !== "boolean") return undefined;
  return { active: value.active, emulated: value.emulated };
}

const TURN_USAGE_OPTIONAL = [
  ["thoughtTokens", "thought_tokens"],
  ["cachedReadTokens", "cached_read_tokens"],
  ["cachedWriteTokens", "cached_write_tokens"],
  ["estimatedOutputTokens", "estimated_output_tokens"],
] as const;

export function readTurnUsage(value: unknown): TurnUsage | undefined {
  if (!isObject(value)) return undefined;
  const credits = typeof value.credits === "number" && Number.isFinite(value.credits) && value.credits > 0 ? { credits: value.credits } : {};
  const totalTokens = either(value, "totalTokens", "total_tokens");
  const inputTokens = either(value, "inputTokens", "input_tokens");
  const outputTokens = either(value, "outputTokens", "output_tokens");
  if (!isNonNegativeSafeInteger(totalTokens) || !isNonNegativeSafeInteger(inputTokens) || !isNonNegativeSafeInteger(outputTokens)) {
    return "credits" in credits ? { totalTokens: 0, inputTokens: 0, outputTokens: 0, ...credits } : undefined;
  }
  const usage: Record<string, number> = { totalTokens, inputTokens, outputTokens };
  for (const [camel, snake] of TURN_USAGE_OPTIONAL) {
    const field = either(value, camel, snake);
    if (isNonNegativeSafeInteger(field)) usage[camel] = field;
  }
  return { ...(usage as unknown as TurnUsage), ...credits };
}

const TURN_USAGE_KEYS = ["totalTokens", "inputTokens", "outputTokens", "thoughtTokens", "cachedReadTokens", "cachedWriteTokens", "credits", "estimatedOutputTokens"] as const;

/** The running sum of turn usage; an optional field is in the sum when either side has it. */
export function addTurnUsage(sum: TurnUsage | null | undefined, turn: TurnUsage): TurnUsage {
  if (!sum) return turn;
  const total: Record<string, number> = {};
  for (const key of TURN_USAGE_KEYS) {
    const left = sum[key];
    const right = turn[key];
    if (left !== undefined || right !== undefined) total[key] = (left ?? 0) + (right ?? 0);
  }
  return total as unknown as TurnUsage;
}

/** Context usage from a usage update; without a cost of its own the previous cost stays. */
export function readContextUsage(value: unknown, previous: ContextUsage | null | undefined): ContextUsage | undefined {
  if (!isObject(value) || !isNonNegativeSafeInteger(value.used) || !isNonNegativeSafeInteger(value.size)) return undefined;
  const cost = isObject(value.cost) ? value.cost : undefined;
  const amount = cost?.amount;
  const currency = firstText(cost, "currency");
  const usable = typeof amount === "number" && Number.isFinite(amount) && amount >= 0 && currency !== undefined;
  const kept = usable ? { cost: { amount, currency } } : previous?.cost ? { cost: previous.cost } : {};
  return { used: value.used, size: value.size, ...kept };
}

const RATE_LIMIT_STATUSES: ReadonlySet<string> = new Set(["allowed", "allowed_warning", "rejected"]);

export function readRateLimit(value: unknown): RateLimitState | undefined {
  if (!isObject(value) || typeof value.status !== "string" || !RATE_LIMIT_STATUSES.has(value.status)) return undefined;
  const rateLimitType = firstText(value, "rateLimitType", "rate_limit_type");
  const utilization = value.utilization;
  const resetsAt = either(value, "resetsAt", "resets_at");
  return {
    status: value.status as RateLimitState["status"],
    ...(rateLimitType ? { rateLimitType } : {}),
    ...(typeof utilization === "number" && Number.isFinite(utilization) && utilization <= 1 ? { utilization } : {}),
    ...((typeof resetsAt === "string" && resetsAt !== "") || (typeof resetsAt === "number" && Number.isFinite(resetsAt)) ? { resetsAt } : {}),
  };
}

const FAILURE_ACTIONS: ReadonlySet<string> = new Set<SessionFailureAction>(["retry", "new_session", "login"]);

export function readSessionFailure(value: unknown): SessionFailure | undefined {
  const id = firstText(value, "id");
  const title = firstText(value, "title");
  if (!isObject(value) || !id || !title) return undefined;
  const actions = Array.isArray(value.actions)
    ? value.actions.filter((action): action is SessionFailureAction => typeof action === "string" && FAILURE_ACTIONS.has(action))
    : [];
  return {
    id,
    title,
    revision: isNonNegativeSafeInteger(value.revision) ? value.revision : 0,
    category: firstText(value, "category") ?? "unknown",
    severity: value.severity === "warning" ? "warning" : "error",
    ...optionalText("details", firstText(value, "details")),
    ...optionalText("reason", firstText(value, "reason")),
    actions,
  };
}

export function readSessionGoal(value: unknown): SessionGoal | undefined {
  const objective = firstText(value, "objective");
  if (!isObject(value) || !objective) return undefined;
  const iterations = value.iterations;
  return {
    objective,
    status: firstText(value, "status") ?? "active",
    ...(isNonNegativeSafeInteger(iterations) ? { iterations } : {}),
    ...optionalText("lastReason", firstText(value, "lastReason", "last_reason")),
    ...optionalText("createdAt", firstText(value, "createdAt", "created_at")),
  };
}

export function readAuthStatus(value: unknown): AgentAuthStatus | undefined {
  const kind = firstText(value, "kind");
  const label = firstText(value, "label");
  if (!isObject(value) || !kind || !label) return undefined;
  const source = isObject(value.account) ? value.account : {};
  const account = {
    ...optionalText("email", firstText(source, "email")),
    ...optionalText("organization", firstText(source, "organization")),
    ...optionalText("plan", firstText(source, "plan")),
  };
  return { kind, label, ...optionalText("detail", firstText(value, "detail")), ...(Object.keys(account).length > 0 ? { account } : {}) };
}

const TOKEN_COUNT_KEYS = [
  ["totalTokens", "total_tokens"],
  ["inputTokens", "input_tokens"],
  ["cachedInputTokens", "cached_input_tokens"],
  ["cachedWriteTokens", "cached_write_tokens"],
  ["outputTokens", "output_tokens"],
  ["reasoningOutputTokens", "reasoning_output_tokens"],
] as const;

function readTokenCount(value: unknown): TokenCount {
  const count: Record<string, number> = {};
  for (const [camel, snake] of TOKEN_COUNT_KEYS) {
    const field = either(value, camel, snake);
    if (isNonNegativeSafeInteger(field)) count[camel] = field;
  }
  return count;
}

export function readTurnQuota(value: unknown): TurnQuota | undefined {
  if (!isObject(value)) return undefined;
  const tokens = either(value, "token_count", "tokenCount");
  const models = either(value, "model_usage", "modelUsage");
  const modelUsage = Array.isArray(models)
    ? models.flatMap((entry) => {
        const model = firstText(entry, "model");
        return model ? [{ model, token_count: readTokenCount(either(entry, "token_count", "tokenCount")) }] : [];
      })
    : undefined;
  return { ...(isObject(tokens) ? { token_count: readTokenCount(tokens) } : {}), ...(modelUsage ? { model_usage: modelUsage } : {}) };
}

const HIDDEN_COMMANDS: ReadonlySet<string> = new Set(["logout", "quit", "paste", "voice"]);

function commandAction(meta: unknown): SlashCommandAction | undefined {
  const action = isObject(meta) ? meta.commandAction : undefined;
  if (!isObject(action)) return undefined;
  if (action.kind === "setMode") {
    const modeId = firstText(action, "modeId");
    return modeId ? { kind: "setMode", modeId } : undefined;
  }
  if (action.kind !== "setConfigOption") return undefined;
  const configId = firstText(action, "configId");
  const value = firstText(action, "value");
  if (!configId || !value) return undefined;
  return {
    kind: "setConfigOption",
    configId,
    value,
    ...optionalText("resetValue", firstText(action, "resetValue")),
    ...optionalText("presentation", firstText(action, "presentation")),
  };
}

/** The command list of a source that carries one (`availableCommands`, `available_commands` or `commands`). */
export function commandListOf(source: unknown): unknown[] | undefined {
  if (!isObject(source)) return undefined;
  const list = source.availableCommands ?? source.available_commands ?? source.commands;
  return Array.isArray(list) ? list : undefined;
}

export function readSlashCommands(list: readonly unknown[]): SlashCommand[] {
  const seen = new Set<string>();
  const commands: SlashCommand[] = [];
  for (const entry of list) {
    const raw = firstText(entry, "name", "command");
    if (!raw || !isObject(entry)) continue;
    const name = raw.trim().replace(/^\/+/, "");
    const key = name.toLowerCase();
    if (name === "" || seen.has(key) || HIDDEN_COMMANDS.has(key)) continue;
    seen.add(key);
    const input = isObject(entry.input) ? entry.input : {};
    const inputHint = firstText(input, "hint") ?? firstText(entry, "inputHint", "input_hint");
    const action = commandAction(entry._meta);
    commands.push({
      name,
      description: typeof entry.description === "string" ? entry.description.trim() : "",
      ...(inputHint ? { inputHint } : {}),
      ...(action ? { action } : {}),
    });
  }
  return commands;
}

/** A background task merged from an async-task update and the record before it. */
export function mergeBackgroundTask(update: JsonObject, previous: BackgroundTask | undefined): BackgroundTask {
  const toolCallId = firstText(update, "toolCallId", "tool_call_id") ?? previous?.toolCallId;
  const summary = firstText(update, "summary") ?? previous?.summary;
  const canStop = either(update, "canStop", "can_stop");
  return {
    ...(toolCallId ? { toolCallId } : {}),
    ...(summary ? { summary } : {}),
    subagent: either(update, "taskType", "task_type") === "local_agent" || previous?.subagent === true,
    name: firstText(update, "name") ?? previous?.name ?? "Background task",
    state: firstText(update, "state") ?? previous?.state ?? "running",
    canStop: typeof canStop === "boolean" ? canStop : (previous?.canStop ?? false),
  };
}

const CONTEXT_PERCENT_KEYS = [
  "contextUsagePercentage",
  "context_usage_percentage",
  "contextUsagePercent",
  "context_usage_percent",
  "contextPercent",
  "context_percent",
] as const;

function percentIn(source: unknown): number | undefined {
  if (!isObject(source)) return undefined;
  for (const key of CONTEXT_PERCENT_KEYS) {
    const value = source[key];
    if (typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= 100) return value;
  }
  return undefined;
}

/** The context percentage a notification carries, searched where its kind of method keeps it. */
export function contextPercentOf(method: string, params: unknown): number | undefined {
  const meta = isObject(params) ? params._meta : undefined;
  if (method.startsWith("_")) return percentIn(params) ?? percentIn(meta);
  const update = isObject(params) ? params.update : undefined;
  return percentIn(meta) ?? percentIn(isObject(update) ? update._meta : undefined);
}

/** The context percentage at a snapshot's top level. */
export function snapshotContextPercentOf(snapshot: unknown): number | undefined {
  return percentIn(snapshot);
}
