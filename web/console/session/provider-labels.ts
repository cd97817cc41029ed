// AI accounts: their providers, sign-in methods and states as the console names them, which
// accounts a coding agent can use, and the account calls the launch and run pages make.
import type { JsonObject } from "@bufbuild/protobuf";
import {
  ProviderAuthFailureReason,
  ProviderAuthMethod,
  Provider,
  ProviderConnectionOwnerScope,
  ProviderConnectionState,
  type ProviderConnectionMetadata,
  type ProjectProviderPolicy,
} from "../../api/gen/mirtolex/byok/v1/byok_pb.ts";
import type { PrimaryApiClients } from "../../api/transport/primary-api-clients.ts";

export const PROVIDER_LABELS = {
  openai: "OpenAI",
  anthropic: "Anthropic",
  "amazon-bedrock": "Amazon Bedrock",
  "anthropic-aws": "Claude Platform on AWS",
  "azure-openai": "Azure OpenAI",
  kiro: "Kiro",
  custom: "Custom",
  cursor: "Cursor",
  google: "Google",
  unspecified: "Unknown provider",
} as const;
export type AiProvider = keyof typeof PROVIDER_LABELS;

export const AUTH_METHOD_LABELS = {
  "openai-api-key": "API key",
  "openai-chatgpt": "ChatGPT subscription",
  "anthropic-api-key": "API key",
  "anthropic-subscription": "Claude subscription",
  "aws-sigv4": "AWS role",
  "bedrock-api-key": "Bearer token",
  "anthropic-aws-api-key": "API key",
  "azure-openai-api-key": "API key",
  "kiro-api-key": "API key",
  "custom-api-key": "API key",
  "cursor-api-key": "API key",
  "gemini-api-key": "Gemini API key",
  "google-cloud": "Google Cloud",
  "google-subscription": "Google AI subscription",
  unspecified: "Unknown sign-in method",
} as const;
export type AiAuthMethod = keyof typeof AUTH_METHOD_LABELS;

export const ACCOUNT_STATES = ["pending", "validating", "active", "expiring", "refreshing", "reauth-required", "revoked", "error", "unspecified"] as const;
export type AiAccountState = (typeof ACCOUNT_STATES)[number];

export const FAILURE_REASONS = [
  "expired",
  "reauth-required",
  "revoked",
  "permission-denied",
  "rate-limited",
  "quota-exhausted",
  "provider-unavailable",
  "invalid-config",
  "disconnected",
] as const;
export type AiAccountFailureReason = (typeof FAILURE_REASONS)[number] | "";

const SUBSCRIPTION_METHODS: ReadonlySet<AiAuthMethod> = new Set(["openai-chatgpt", "anthropic-subscription", "google-subscription"]);

type AccountKind = readonly [AiProvider, AiAuthMethod];

export const HARNESS_ACCOUNTS: Readonly<Record<string, readonly AccountKind[]>> = {
  codex: [
    ["openai", "openai-api-key"],
    ["openai", "openai-chatgpt"],
    ["azure-openai", "azure-openai-api-key"],
    ["amazon-bedrock", "bedrock-api-key"],
    ["custom", "custom-api-key"],
  ],
  "claude-code": [
    ["anthropic", "anthropic-api-key"],
    ["anthropic", "anthropic-subscription"],
    ["amazon-bedrock", "aws-sigv4"],
    ["amazon-bedrock", "bedrock-api-key"],
    ["anthropic-aws", "aws-sigv4"],
    ["anthropic-aws", "anthropic-aws-api-key"],
    ["custom", "custom-api-key"],
  ],
  kiro: [
    ["kiro", "kiro-api-key"],
    ["custom", "custom-api-key"],
  ],
  zorvo: [
    ["anthropic", "anthropic-api-key"],
    ["anthropic", "anthropic-subscription"],
    ["openai", "openai-chatgpt"],
    ["anthropic-aws", "anthropic-aws-api-key"],
    ["anthropic-aws", "aws-sigv4"],
    ["amazon-bedrock", "bedrock-api-key"],
    ["amazon-bedrock", "aws-sigv4"],
    ["openai", "openai-api-key"],
    ["custom", "custom-api-key"],
  ],
  cursor: [["cursor", "cursor-api-key"]],
  antigravity: [
    ["google", "gemini-api-key"],
    ["google", "google-cloud"],
    ["google", "google-subscription"],
  ],
};

export interface AiAccountLimit {
  readonly status: "ok" | "warning" | "exhausted" | "unknown";
  readonly utilization: number;
  readonly resetsAt: string;
  readonly exhaustedUntil: string;
  readonly creditsUsed: number;
  readonly observedPlan: string;
  readonly observedAt: string;
  readonly availableModels: readonly string[];
}

export interface AiAccount {
  readonly id: string;
  readonly provider: AiProvider;
  readonly authMethod: AiAuthMethod;
  readonly ownerScope: "user" | "organization" | "unspecified";
  readonly ownerUserId: string;
  readonly createdBy: string;
  readonly name: string;
  readonly state: AiAccountState;
  readonly failureReason: AiAccountFailureReason;
  readonly config: Readonly<Record<string, string>>;
  readonly expiresAt: string;
  readonly refreshAfter: string;
  readonly lastCheckedAt: string;
  readonly createdAt: string;
  readonly updatedAt: string;
  /** Empty when no version is active. */
  readonly activeVersion: string;
  readonly artifactLast4: string;
  readonly revokedAt: string;
  readonly revokedReason: string;
  readonly lastFailureAt: string;
  readonly lastFailureRunId: string;
  readonly planTier: string;
  readonly limit: AiAccountLimit | null;
  readonly poolEligible: boolean;
}

export interface ProjectAiPolicy {
  readonly projectId: string;
  readonly allowPersonal: boolean;
  readonly defaultConnectionId: string;
  readonly updatedAt: string;
}

export const ProviderLabels = {
  provider: (provider: string): string => PROVIDER_LABELS[provider as AiProvider] ?? PROVIDER_LABELS.unspecified,
  authMethod: (method: string): string => AUTH_METHOD_LABELS[method as AiAuthMethod] ?? AUTH_METHOD_LABELS.unspecified,
  /** Subscriptions are signed in again rather than given a new key. */
  isSubscription: (method: string): boolean => SUBSCRIPTION_METHODS.has(method as AiAuthMethod),
  accountsFor: (harness: string): readonly AccountKind[] => HARNESS_ACCOUNTS[harness] ?? [],
  canUse: (harness: string, account: Pick<AiAccount, "provider" | "authMethod">): boolean =>
    (HARNESS_ACCOUNTS[harness] ?? []).some(([provider, method]) => provider === account.provider && method === account.authMethod),
} as const;

// The wire enums are SCREAMING_SNAKE; the console uses them in kebab case.
function enumWord(names: Record<number, string>, value: number): string {
  return (names[value] ?? "UNSPECIFIED").toLowerCase().replaceAll("_", "-");
}

function known<T extends string>(word: string, allowed: readonly T[] | Readonly<Record<T, unknown>>, fallback: T): T {
  const list = Array.isArray(allowed) ? allowed : Object.keys(allowed);
  return (list as string[]).includes(word) ? (word as T) : fallback;
}

const LIMIT_STATUSES = ["ok", "warning", "exhausted", "unknown"] as const;

function stringConfig(config: JsonObject | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [key, value] of Object.entries(config ?? {})) if (typeof value === "string") out[key] = value;
  return out;
}

export function toAiAccount(connection: ProviderConnectionMetadata): AiAccount {
  const limit = connection.limit;
  return {
    id: connection.id,
    provider: known(enumWord(Provider, connection.provider), PROVIDER_LABELS, "unspecified"),
    authMethod: known(enumWord(ProviderAuthMethod, connection.authMethod), AUTH_METHOD_LABELS, "unspecified"),
    ownerScope: known(enumWord(ProviderConnectionOwnerScope, connection.ownerScope), ["user", "organization"] as const, "unspecified"),
    ownerUserId: connection.ownerUserId,
    createdBy: connection.createdBy,
    name: connection.name,
    state: known(enumWord(ProviderConnectionState, connection.state), ACCOUNT_STATES, "unspecified"),
    failureReason: known<AiAccountFailureReason>(enumWord(ProviderAuthFailureReason, connection.failureReason), FAILURE_REASONS, ""),
    config: stringConfig(connection.config),
    expiresAt: connection.expiresAt,
    refreshAfter: connection.refreshAfter,
    lastCheckedAt: connection.lastCheckedAt,
    createdAt: connection.createdAt,
    updatedAt: connection.updatedAt,
    activeVersion: connection.activeVersion === 0n ? "" : connection.activeVersion.toString(),
    artifactLast4: connection.artifactLast4,
    revokedAt: connection.revokedAt,
    revokedReason: connection.revokedReason,
    lastFailureAt: connection.lastFailureAt,
    lastFailureRunId: connection.lastFailureRunId,
    planTier: connection.planTier,
    limit: limit
      ? {
          status: known(limit.status.trim().toLowerCase(), LIMIT_STATUSES, "unknown"),
          utilization: limit.utilization,
          resetsAt: limit.resetsAt,
          exhaustedUntil: limit.exhaustedUntil,
          creditsUsed: limit.creditsUsed,
          observedPlan: limit.observedPlan,
          observedAt: limit.observedAt,
          availableModels: [...limit.availableModels],
        }
      : null,
    poolEligible: connection.poolEligible,
  };
}

export function toProjectAiPolicy(projectId: string, policy: ProjectProviderPolicy | undefined): ProjectAiPolicy {
  return {
    projectId: policy?.projectId || projectId,
    allowPersonal: policy ? policy.allowPersonal : true,
    defaultConnectionId: policy?.defaultConnectionId ?? "",
    updatedAt: policy?.updatedAt ?? "",
  };
}

const ACCOUNT_PAGE_SIZE = 200;

type AccountClients = Pick<PrimaryApiClients, "providerConnections">;
type CallOptions = { readonly signal?: AbortSignal };

/** The AI-account calls of the launch and run pages. */
export function createAiAccountCalls({ providerConnections }: AccountClients) {
  return {
    /** The first page of the caller's accounts, of any provider. */
    async listAccounts(
      { includeOrganization = false, includeMembers = false }: { includeOrganization?: boolean; includeMembers?: boolean } = {},
      options: CallOptions = {},
    ): Promise<AiAccount[]> {
      const { connections } = await providerConnections.listProviderConnections(
        { providerFilter: Provider.UNSPECIFIED, includeOrganizationConnections: includeOrganization, includeMemberConnections: includeMembers, pageSize: ACCOUNT_PAGE_SIZE, pageToken: "" },
        options,
      );
      return connections.map(toAiAccount);
    },

    async listProjectAccounts(projectId: string, options: CallOptions = {}): Promise<AiAccount[]> {
      const accounts: AiAccount[] = [];
      const seen = new Set<string>();
      let pageToken = "";
      for (;;) {
        const response = await providerConnections.listProjectProviderConnections({ projectId, pageSize: ACCOUNT_PAGE_SIZE, pageToken }, options);
        accounts.push(...response.connections.map(toAiAccount));
        const next = response.nextPageToken.trim();
        if (next === "") return accounts;
        if (seen.has(next)) throw new Error("Project account pagination returned a repeated page token");
        seen.add(next);
        pageToken = next;
      }
    },

    async projectPolicy(projectId: string, options: CallOptions = {}): Promise<ProjectAiPolicy> {
      const { policy } = await providerConnections.getProjectProviderPolicy({ projectId }, options);
      return toProjectAiPolicy(projectId, policy);
    },

    async attachToProject(projectId: string, connectionId: string, options: CallOptions = {}): Promise<AiAccount | null> {
      const { connection } = await providerConnections.attachProviderConnectionToProject({ projectId, connectionId }, options);
      return connection ? toAiAccount(connection) : null;
    },

    /** The accounts the user picked as defaults for the project. */
    async userProjectDefaults(projectId: string, options: CallOptions = {}): Promise<AiAccount[]> {
      const { connections } = await providerConnections.listUserProjectProviderDefaults({ projectId }, options);
      return connections.map(toAiAccount);
    },
  };
}

export type AiAccountCalls = ReturnType<typeof createAiAccountCalls>;
