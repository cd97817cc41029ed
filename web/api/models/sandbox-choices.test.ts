import { describe, expect, it } from "vitest";

import type { SandboxDetail } from "./page-records.ts";
import {
  chatCountLabel,
  choiceSizeName,
  sandboxChoices,
  sandboxSize,
  sandboxSizeLabel,
  sandboxSizeText,
  sandboxWakeState,
  wakeStateLabel,
} from "./sandbox-choices.ts";

function sandbox(overrides: Partial<SandboxDetail> & Pick<SandboxDetail, "id">): SandboxDetail {
  return {
    projectId: "p",
    regionCode: "us",
    displayName: "",
    status: "running",
    desiredState: "running",
    autoCreated: false,
    resourceSize: "medium",
    storageGb: 120,
    snapshotId: "",
    harnessImage: "",
    maxWallclockSeconds: "0",
    snapshotOnStop: true,
    lastStopSnapshotId: "",
    idleTtlSeconds: "0",
    runtimeId: "",
    activeRunCount: 0,
    createdAt: "",
    startedAt: "",
    completedAt: "",
    updatedAt: "",
    failureReason: "",
    lastHeartbeatStatus: "",
    harnessOutdated: false,
    standbySpare: false,
    version: "1",
    ...overrides,
  };
}

describe("sizes", () => {
  it.each([
    [" Small ", "Shrimp", "4 vCPU · 8 GiB"],
    ["medium", "Tuna", "8 vCPU · 16 GiB"],
    ["LARGE", "Shark", "16 vCPU · 32 GiB"],
    ["xlarge", "Whale", "32 vCPU · 64 GiB"],
  ])("%j is %s with %s", (name, label, text) => {
    const size = sandboxSize(name);
    expect([size?.label, size && sandboxSizeText(size)]).toEqual([label, text]);
  });

  it.each([
    [{ resourceSize: "large" }, "Shark"],
    [{ resourceSize: "large", instanceClass: "c7.8xl" }, "Custom spec"],
    [{ resourceSize: "huge" }, ""],
  ])("label of %j is %j", (fields, label) => {
    expect(sandboxSizeLabel(fields)).toBe(label);
  });

  it.each([
    ["large", "small", "large"],
    [" ", "small", "small"],
    ["unspecified", "small", "small"],
    [undefined, "medium", "medium"],
  ])("choice size %j with fallback %s is %s", (given, fallback, expected) => {
    expect(choiceSizeName(given, fallback)).toBe(expected);
  });
});

describe("wake state", () => {
  it.each([
    ["stopped", "stopped", "asleep"],
    ["queued", "stopped", "falling-asleep"],
    ["running", "stopped", "falling-asleep"],
    ["stopping", "stopped", "falling-asleep"],
    ["failed", "stopped", null],
    ["running", "running", "awake"],
    ["scheduled", "running", "waking"],
    ["starting", "running", "waking"],
    ["stopping", "running", null],
    ["stopped", "running", null],
    ["running", "unspecified", null],
  ] as const)("%s, desired %s, is %s", (status, desiredState, state) => {
    expect(sandboxWakeState({ status, desiredState })).toBe(state);
  });

  it.each([
    ["awake", "", "Awake"],
    ["waking", "", "Waking…"],
    ["falling-asleep", "", "Going to sleep"],
    ["asleep", "snap_1", "Wakes when you send"],
    ["asleep", "  ", "Starts fresh"],
  ] as const)("%s with snapshot %j reads %s", (state, lastStopSnapshotId, label) => {
    expect(wakeStateLabel(state, { lastStopSnapshotId })).toBe(label);
  });
});

describe("sandboxChoices", () => {
  const awake = sandbox({ id: "awake" });
  const waking = sandbox({ id: "waking", status: "starting" });
  const elsewhere = sandbox({ id: "elsewhere", regionCode: " in " });
  const falling = sandbox({ id: "falling", desiredState: "stopped", status: "stopping" });
  const asleepOpened = sandbox({
    id: "asleep",
    status: "stopped",
    desiredState: "stopped",
    lastStopSnapshotId: "s",
    completedAt: "2026-12-01",
  });
  const asleepOther = sandbox({ id: "asleep-other", status: "stopped", desiredState: "stopped" });
  const failed = sandbox({ id: "failed", status: "failed" });
  const spare = sandbox({ id: "spare", standbySpare: true });
  const custom = sandbox({ id: "custom", instanceClass: "c7", standbySpare: true });

  it("keeps what can be picked, in state order with enabled ones first", () => {
    const choices = sandboxChoices([waking, elsewhere, falling, asleepOther, failed, awake, asleepOpened, awake], {
      openedFor: "asleep",
      regionCode: "us",
    });
    expect(
      choices.map((choice) => [choice.sandbox.id, choice.state, choice.stateLabel, choice.disabledReason ?? null]),
    ).toEqual([
      ["awake", "awake", "Awake", null],
      ["elsewhere", "awake", "Awake", "In another region"],
      ["waking", "waking", "Waking…", null],
      ["asleep", "asleep", "Wakes when you send", null],
    ]);
    expect(choices[0]).toMatchObject({ size: { name: "medium" }, sizeLabel: "Tuna" });
  });

  it("keeps an asleep sandbox only when the picker was opened for it, and never a standby spare", () => {
    const sleepingSpare = { ...asleepOpened, id: "sleeping-spare", standbySpare: true };
    expect(
      sandboxChoices([asleepOpened, asleepOther], { openedFor: "asleep-other" }).map((choice) => choice.sandbox.id),
    ).toEqual(["asleep-other"]);
    expect(sandboxChoices([asleepOpened], {})).toEqual([]);
    expect(sandboxChoices([sleepingSpare], { openedFor: "sleeping-spare" })).toEqual([]);
  });

  it("marks standby spares below a custom spec, and leaves the size of a custom one unset", () => {
    const choices = sandboxChoices([spare, custom], { customSpec: true });
    expect(choices.map((choice) => [choice.sandbox.id, choice.disabledReason ?? null, choice.sizeLabel])).toEqual([
      ["custom", null, "Custom spec"],
      ["spare", "Not at your organization's custom spec", "Tuna"],
    ]);
    expect(choices[0]).not.toHaveProperty("size");
    expect(sandboxChoices([spare]).every((choice) => choice.disabledReason === undefined)).toBe(true);
  });
});

describe("chatCountLabel", () => {
  it.each([
    [-1, ""],
    [0, ""],
    [1, "1 chat"],
    [2, "2 chats"],
    [12, "12 chats"],
  ])("%i → %j", (count, label) => {
    expect(chatCountLabel(count)).toBe(label);
  });
});
