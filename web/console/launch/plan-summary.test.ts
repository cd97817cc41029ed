import { create } from "@bufbuild/protobuf";
import { describe, expect, it } from "vitest";

import {
  GetPlanLimitsResponseSchema,
  PlanLimitKind,
  PlanSlug,
  type PlanLimit,
} from "../../api/gen/mirtolex/identity/v1/identity_pb.ts";
import { planLimitValue, toPlanSummary } from "./plan-summary.ts";

const typed = (kind: PlanLimitKind, value = 0n, unit = "") => ({ kind, value, unit }) as Pick<PlanLimit, "kind" | "value" | "unit">;

describe("plan limit values", () => {
  it.each([
    ["finite", typed(PlanLimitKind.FINITE, 5n), undefined, { kind: "finite", value: 5, unit: "count" }],
    ["finite but zero", typed(PlanLimitKind.FINITE, 0n), undefined, { kind: "unavailable", unit: "count" }],
    ["finite but negative", typed(PlanLimitKind.FINITE, -3n), undefined, { kind: "unavailable", unit: "count" }],
    ["finite beyond safe integers", typed(PlanLimitKind.FINITE, 2n ** 60n), undefined, { kind: "unavailable", unit: "count" }],
    ["no plan cap with the answer's unit", typed(PlanLimitKind.NO_PLAN_CAP, 0n, "days"), undefined, { kind: "no-plan-cap", unit: "days" }],
    ["platform default", typed(PlanLimitKind.PLATFORM_DEFAULT), undefined, { kind: "platform-default", unit: "count" }],
    ["custom", typed(PlanLimitKind.CUSTOM), undefined, { kind: "custom", unit: "count" }],
    ["unspecified", typed(PlanLimitKind.UNSPECIFIED), undefined, { kind: "unavailable", unit: "count" }],
    ["a plain positive number", undefined, 3, { kind: "finite", value: 3, unit: "count" }],
    ["a plain zero", undefined, 0, { kind: "platform-default", unit: "count" }],
    ["a plain negative", undefined, -1, { kind: "unavailable", unit: "count" }],
  ] as const)("%s", (_name, limit, plain, expected) => {
    expect(planLimitValue(limit, plain, "count", true)).toEqual(expected);
  });
});

describe("plan summary", () => {
  const answer = create(GetPlanLimitsResponseSchema, {
    plan: { slug: PlanSlug.TEAM, displayName: "Team", allowedPresets: ["small"], defaultPreset: "medium", maxConcurrentRuns: 4, maxRunSeconds: 0 },
    projectUsage: [
      { projectId: "", activeSandboxCount: 9, concurrentRunCount: 9 },
      { projectId: "p1", activeSandboxCount: -2, concurrentRunCount: 3 },
    ],
    customSandboxSpec: { cpuMillicores: 0n, memoryMib: 1024n, storageGib: 10, instanceClass: "c", instanceClassName: "C", expiresAt: "" },
    scheduledAdmission: { planDisplayName: "Enterprise", effectiveAt: "2026-04-01T00:00:00Z", allowedPresets: ["large"] },
  });

  it("reads this project's usage, the scheduled admission and drops a spec without CPU", () => {
    const summary = toPlanSummary("p1", answer)!;
    expect(summary).toMatchObject({
      slug: "team",
      allowedPresets: ["large"],
      defaultPreset: "medium",
      concurrentRunsPerProject: { kind: "finite", value: 4 },
      runDuration: { kind: "platform-default", unit: "seconds" },
      projectUsage: { projectId: "p1", activeSandboxCount: 0, concurrentRunCount: 3 },
      customSandboxSpec: null,
      scheduledChange: { planName: "Enterprise", effectiveAt: "2026-04-01T00:00:00Z" },
    });
  });

  it("gives zeros for an unlisted project and nothing for a blank id", () => {
    expect(toPlanSummary("p2", answer)!.projectUsage).toEqual({ projectId: "p2", activeSandboxCount: 0, concurrentRunCount: 0 });
    expect(toPlanSummary(" ", answer)).toBeNull();
  });
});
