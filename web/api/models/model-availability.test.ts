import { describe, expect, it } from "vitest";

import { normalizeModelId, unavailableModelIds } from "./model-availability.ts";

describe("models an account cannot serve", () => {
  const models = [{ id: "auto" }, { id: "gpt-5.1" }, { id: "o4-mini-20250416" }, { id: "gpt-4.1" }];

  it.each([
    ["GPT-5.1", "gpt-5-1"],
    [" o4-mini-20250416 ", "o4-mini"],
    ["model-2025041", "model-2025041"],
  ])("normalises %j to %j", (id, normalised) => {
    expect(normalizeModelId(id)).toBe(normalised);
  });

  it.each([
    { harness: "codex", available: ["gpt-5-1", "O4-MINI"], unavailable: ["gpt-4.1"] },
    { harness: "cursor", available: ["gpt-5.1", "o4-mini", "gpt-4.1"], unavailable: [] },
    { harness: "kiro", available: ["something-else"], unavailable: [] },
    { harness: "codex", available: [], unavailable: [] },
    { harness: "claude-code", available: ["gpt-5.1"], unavailable: [] },
  ])("$harness with $available", ({ harness, available, unavailable }) => {
    expect([...unavailableModelIds(harness, models, available)]).toEqual(unavailable);
  });
});
