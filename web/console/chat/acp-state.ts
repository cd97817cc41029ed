// The records of the chat client's protocol state, as the session controller and selectors read them.

export interface ContextUsage {
  readonly used: number;
  readonly size: number;
  readonly cost?: { readonly amount: number; readonly currency: string };
}

export interface TurnUsage {
  readonly totalTokens: number;
  readonly inputTokens: number;
  readonly outputTokens: number;
  readonly thoughtTokens?: number;
  readonly cachedReadTokens?: number;
  readonly cachedWriteTokens?: number;
  readonly credits?: number;
  readonly estimatedOutputTokens?: number;
}

export interface RateLimitState {
  readonly status: "allowed" | "allowed_warning" | "rejected";
  readonly rateLimitType?: string;
  readonly utilization?: number;
  readonly resetsAt?: string | number;
}

export interface SessionMode {
  readonly id: string;
  readonly name: string;
  readonly description?: string;
}

export interface ModeState {
  readonly currentModeId: string;
  readonly availableModes: readonly SessionMode[];
}

export interface SessionModel {
  readonly modelId: string;
  readonly name: string;
  readonly description?: string;
  readonly supportsEffort?: boolean;
}

export interface ModelState {
  readonly currentModelId: string;
  readonly availableModels: readonly SessionModel[];
}

export interface ConfigOptionValue {
  readonly value: string;
  readonly name: string;
  readonly description?: string;
  readonly supportsEffort?: boolean;
}

export interface ConfigOption {
  readonly configId: string;
  readonly name: string;
  readonly currentValue: string;
  readonly options: readonly ConfigOptionValue[];
  readonly description?: string;
  readonly category?: string;
}

export interface EffortLevel {
  readonly id: string;
  readonly name: string;
  readonly description?: string;
}

/** Effort travels either as a config option ("config") or as the agent's "/effort" command ("slash"). */
export interface EffortState {
  readonly transport: "config" | "slash";
  readonly currentEffortId: string;
  readonly availableEfforts: readonly EffortLevel[];
  /** The thought-level option that carries it, for the config transport. */
  readonly configId?: string;
}

export interface PlanMode {
  readonly active: boolean;
  readonly emulated: boolean;
}

export type SlashCommandAction =
  | {
      readonly kind: "setConfigOption";
      readonly configId: string;
      readonly value: string;
      readonly resetValue?: string;
      readonly presentation?: string;
    }
  | { readonly kind: "setMode"; readonly modeId: string };

export interface SlashCommand {
  readonly name: string;
  readonly description: string;
  readonly inputHint?: string;
  readonly action?: SlashCommandAction;
}

export interface BackgroundTask {
  readonly toolCallId?: string;
  readonly summary?: string;
  readonly subagent: boolean;
  readonly name: string;
  readonly state: string;
  readonly canStop: boolean;
}

export type SessionFailureAction = "retry" | "new_session" | "login";

export interface SessionFailure {
  readonly id: string;
  readonly title: string;
  readonly revision: number;
  readonly category: string;
  readonly severity: "warning" | "error";
  readonly details?: string;
  readonly reason?: string;
  readonly actions: readonly SessionFailureAction[];
}

export interface SessionGoal {
  readonly objective: string;
  readonly status: string;
  readonly iterations?: number;
  readonly lastReason?: string;
  readonly createdAt?: string;
}

export interface AgentAuthStatus {
  readonly kind: string;
  readonly label: string;
  readonly detail?: string;
  readonly account?: { readonly email?: string; readonly organization?: string; readonly plan?: string };
}

export interface TokenCount {
  readonly totalTokens?: number;
  readonly inputTokens?: number;
  readonly cachedInputTokens?: number;
  readonly cachedWriteTokens?: number;
  readonly outputTokens?: number;
  readonly reasoningOutputTokens?: number;
}

export interface TurnQuota {
  readonly token_count?: TokenCount;
  readonly model_usage?: readonly { readonly model: string; readonly token_count: TokenCount }[];
}

export interface CompactionState {
  readonly state: "running" | "completed" | "failed";
  readonly summary: string;
  readonly reason?: string;
}

export interface SandboxActivity {
  readonly observedAt: string;
  readonly receivedAt: string;
  readonly cpuMillicores?: number;
  readonly memoryBytes?: number;
}

export type MidTurnDelivery = "next_step" | "turn_end";

/** One record; every change replaces it, so views detect change by identity. */
export interface AcpClientState {
  readonly usage: ContextUsage | null;
  readonly contextPercent: number | null;
  readonly lastTurnUsage: TurnUsage | null;
  readonly cumulativeUsage: TurnUsage | null;
  readonly sessionTitle: string | null;
  readonly agentActivity: "active" | "idle" | null;
  readonly modeState: ModeState | null;
  readonly planMode: PlanMode | null;
  readonly modelState: ModelState | null;
  readonly effortState: EffortState | null;
  readonly configOptions: readonly ConfigOption[] | null;
  readonly commands: readonly SlashCommand[];
  readonly rateLimit?: RateLimitState | null;
  readonly midTurnDelivery?: MidTurnDelivery | null;
  readonly backgroundTasks?: Readonly<Record<string, BackgroundTask>>;
  readonly sessionFailure?: SessionFailure | null;
  readonly goal?: SessionGoal | null;
  readonly authStatus?: AgentAuthStatus | null;
  readonly turnQuota?: TurnQuota | null;
  readonly compaction?: CompactionState | null;
  readonly sandboxActivity?: SandboxActivity | null;
  readonly routedModelId?: string;
}

export const initialAcpClientState: AcpClientState = {
  usage: null,
  contextPercent: null,
  lastTurnUsage: null,
  cumulativeUsage: null,
  sessionTitle: null,
  agentActivity: null,
  modeState: null,
  planMode: null,
  modelState: null,
  effortState: null,
  configOptions: null,
  commands: [],
};

export const DEFAULT_EFFORT_LEVELS: readonly EffortLevel[] = [
  { id: "none", name: "None" },
  { id: "low", name: "Low" },
  { id: "medium", name: "Medium" },
  { id: "high", name: "High" },
  { id: "xhigh", name: "Extra high" },
  { id: "max", name: "Max" },
];
