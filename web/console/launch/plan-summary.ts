// The plan limits the launch page reads, from the identity service's answer.
import {
  PlanLimitKind,
  PlanSlug,
  type GetPlanLimitsResponse,
  type PlanLimit,
} from "../../api/gen/mirtolex/identity/v1/identity_pb.ts";

export type PlanLimitKindWord = "finite" | "unavailable" | "no-plan-cap" | "platform-default" | "custom";
export type PlanLimitUnit = "count" | "seconds" | "gib" | "days";

export interface PlanLimitValue {
  readonly kind: PlanLimitKindWord;
  readonly value?: number;
  readonly unit: string;
}

export interface PlanSummary {
  readonly projectId: string;
  readonly slug: "free" | "starter" | "team" | "enterprise" | "";
  readonly displayName: string;
  readonly allowedPresets: readonly string[];
  readonly defaultPreset: string;
  readonly activeSandboxesPerProject: PlanLimitValue;
  readonly concurrentRunsPerProject: PlanLimitValue;
  readonly runDuration: PlanLimitValue;
  readonly sandboxLifetime: PlanLimitValue;
  readonly sandboxStorage: PlanLimitValue;
  readonly projectUsage: { readonly projectId: string; readonly activeSandboxCount: number; readonly concurrentRunCount: number };
  readonly customSandboxSpec: {
    readonly cpuMillicores: number;
    readonly memoryMib: number;
    readonly storageGib: number;
    readonly instanceClass: string;
    readonly instanceClassName: string;
    readonly expiresAt: string;
  } | null;
  readonly scheduledChange: { readonly planName: string; readonly effectiveAt: string } | null;
}

const SLUGS: Readonly<Partial<Record<PlanSlug, PlanSummary["slug"]>>> = {
  [PlanSlug.FREE]: "free",
  [PlanSlug.STARTER]: "starter",
  [PlanSlug.TEAM]: "team",
  [PlanSlug.ENTERPRISE]: "enterprise",
};

function positiveSafe(value: bigint | number): number | undefined {
  const number = Number(value);
  return Number.isSafeInteger(number) && number > 0 ? number : undefined;
}

/** A typed limit when the answer has one, else the plan's plain number. */
export function planLimitValue(
  limit: Pick<PlanLimit, "kind" | "value" | "unit"> | undefined,
  plain: number | undefined,
  unit: PlanLimitUnit,
  zeroIsPlatformDefault = false,
): PlanLimitValue {
  const unitText = limit?.unit.trim() || unit;
  if (limit) {
    switch (limit.kind) {
      case PlanLimitKind.FINITE: {
        const value = positiveSafe(limit.value);
        return value === undefined ? { kind: "unavailable", unit: unitText } : { kind: "finite", value, unit: unitText };
      }
      case PlanLimitKind.NO_PLAN_CAP:
        return { kind: "no-plan-cap", unit: unitText };
      case PlanLimitKind.PLATFORM_DEFAULT:
        return { kind: "platform-default", unit: unitText };
      case PlanLimitKind.CUSTOM:
        return { kind: "custom", unit: unitText };
      default:
        return { kind: "unavailable", unit: unitText };
    }
  }
  const value = plain === undefined ? undefined : positiveSafe(plain);
  if (value !== undefined) return { kind: "finite", value, unit };
  if (plain === 0 && zeroIsPlatformDefault) return { kind: "platform-default", unit };
  return { kind: "unavailable", unit };
}

export function toPlanSummary(projectId: string, answer: GetPlanLimitsResponse): PlanSummary | null {
  if (projectId.trim() === "") return null;
  const plan = answer.plan;
  const scheduled = answer.scheduledAdmission;
  const usage = answer.projectUsage.filter((entry) => entry.projectId.trim() !== "").find((entry) => entry.projectId === projectId);
  const spec = answer.customSandboxSpec;
  const cpu = spec ? Number(spec.cpuMillicores) : 0;
  return {
    projectId,
    slug: (plan && SLUGS[plan.slug]) ?? "",
    displayName: plan?.displayName ?? "",
    allowedPresets: scheduled ? [...scheduled.allowedPresets] : [...(plan?.allowedPresets ?? [])],
    defaultPreset: plan?.defaultPreset ?? "",
    activeSandboxesPerProject: planLimitValue((scheduled ?? plan)?.activeSandboxesPerProject, undefined, "count"),
    concurrentRunsPerProject: planLimitValue(plan?.concurrentRunsPerProject, plan?.maxConcurrentRuns, "count", true),
    runDuration: planLimitValue(plan?.runDuration, plan?.maxRunSeconds, "seconds", true),
    sandboxLifetime: planLimitValue(plan?.sandboxLifetime, undefined, "seconds"),
    sandboxStorage: planLimitValue((scheduled ?? plan)?.sandboxStorage, undefined, "gib"),
    projectUsage: {
      projectId,
      activeSandboxCount: Math.max(0, usage?.activeSandboxCount ?? 0),
      concurrentRunCount: Math.max(0, usage?.concurrentRunCount ?? 0),
    },
    customSandboxSpec:
      spec && Number.isFinite(cpu) && cpu > 0
        ? {
            cpuMillicores: cpu,
            memoryMib: Number(spec.memoryMib),
            storageGib: spec.storageGib,
            instanceClass: spec.instanceClass,
            instanceClassName: spec.instanceClassName,
            expiresAt: spec.expiresAt,
          }
        : null,
    scheduledChange: scheduled ? { planName: scheduled.planDisplayName, effectiveAt: scheduled.effectiveAt } : null,
  };
}
