import { describe, expect, it } from "vitest";

import { formatDateTimeUtc, formatTimeUtc, modelDisplayName } from "./model-display-name.ts";

describe("modelDisplayName", () => {
  it.each([
    // rule: region and provider prefix, trailing date
    ["us.anthropic.claude-sonnet-4-5-20250929", "Sonnet 4.5"],
    ["anthropic.claude-haiku-4-5@20251001", "Haiku 4.5"],
    ["EU.OpenAI.gpt-5", "GPT-5"],
    // rule: path, bracketed tail, -latest
    ["openai/o3-mini", "o3 mini"],
    ["models/claude-opus-4-1[1m]", "Opus 4.1"],
    ["claude-3-7-sonnet-latest", "3.7 Sonnet"],
    // rule: auto
    ["auto", "Auto"],
    [" Automatic ", "Auto"],
    // rule: fixed labels by lower-cased id
    ["GLM-5p3-flash", "GLM-5.3 Flash"],
    ["muse-wonder-1.0", "Muse Wonder"],
    // rule: gemini with a level
    ["gemini-3-pro-high", "Gemini 3 Pro (High)"],
    ["gemini-2.5-flash-minimal", "Gemini 2.5 Flash (Minimal)"],
    // rule: gpt
    ["gpt-5-codex", "GPT-5 Codex"],
    ["gpt-5.1-codex-mini", "GPT-5.1 Codex mini"],
    ["gpt4o-nano", "GPT-4o nano"],
    // rule: readable form
    ["claude-opus-4-5", "Opus 4.5"],
    ["kimi_k2 thinking", "Kimi K2 Thinking"],
    ["o4-mini", "o4 mini"],
    // nothing left
    ["   ", ""],
    ["vendor/", ""],
    ["-20250101", ""],
  ])("%j reads %j", (id, name) => {
    expect(modelDisplayName(id)).toBe(name);
  });

  it("gives the empty text for what is not a text", () => {
    expect(modelDisplayName(undefined as unknown as string)).toBe("");
  });
});

describe("date-time texts", () => {
  it.each([
    [formatDateTimeUtc, "2026-01-05T14:07:00Z", undefined, "Jan 5, 2:07 PM"],
    [formatTimeUtc, 0, undefined, "12:00 AM"],
    [formatDateTimeUtc, "", "never", ""],
    [formatDateTimeUtc, "not a date", "Unknown", "Unknown"],
    [formatTimeUtc, "garbage", undefined, "garbage"],
  ] as const)("%o of %j", (format, value, fallback, text) => {
    expect(format(value, fallback)).toBe(text);
  });
});
