// Which mark stands for an AI-account provider or a coding agent, and how large marks are drawn.
import { harnessIconKind } from "../composer/harness-labels.ts";
import type { AiProvider } from "./provider-labels.ts";

export type MarkSize = "xs" | "sm" | "md" | "lg";

/** The mark inside its frame, in pixels. */
export const MARK_PIXELS: Readonly<Record<MarkSize, number>> = { xs: 12, sm: 15, md: 19, lg: 22 };

/** Marks in lists go without a frame, so they are drawn larger to weigh the same. */
export const UNIFORM_SCALE = 1.2;

export function markPixels(size: MarkSize, uniform: boolean): number {
  return uniform ? Math.round(MARK_PIXELS[size] * UNIFORM_SCALE * 10) / 10 : MARK_PIXELS[size];
}

export type ProviderMarkKind = "openai" | "anthropic" | "cursor" | "gemini" | "aws" | "azure" | "kiro" | "generic";

const PROVIDER_MARKS: Readonly<Record<AiProvider, ProviderMarkKind>> = {
  openai: "openai",
  anthropic: "anthropic",
  cursor: "cursor",
  google: "gemini",
  "amazon-bedrock": "aws",
  "anthropic-aws": "aws",
  "azure-openai": "azure",
  kiro: "kiro",
  custom: "generic",
  unspecified: "generic",
};

export function providerMarkKind(provider: string): ProviderMarkKind {
  return Object.hasOwn(PROVIDER_MARKS, provider) ? PROVIDER_MARKS[provider as AiProvider] : "generic";
}

/** A harness drawn as its provider's mark, or as its own harness icon. */
export type HarnessMarkKind = ProviderMarkKind | "route" | "terminal" | "robot";

const HARNESS_MARKS: Readonly<Record<string, HarnessMarkKind>> = {
  "claude-code": "anthropic",
  codex: "openai",
  cursor: "cursor",
  kiro: "kiro",
  antigravity: "gemini",
  zorvo: "route",
};

export function harnessMarkKind(harness: string | null | undefined): HarnessMarkKind {
  const key = harness ?? "";
  if (Object.hasOwn(HARNESS_MARKS, key)) return HARNESS_MARKS[key]!;
  return harnessIconKind(key) === "terminal" ? "terminal" : "robot";
}
