// The permission modes each harness offers natively, the one it launches with for each of the
// launch page's policies, and the notes shown where the two don't line up.
import type { HarnessWord } from "../../api/models/page-records.ts";

export const POLICY_MODES = ["default", "accept-edits", "auto", "bypass-permissions"] as const;
export type PolicyMode = (typeof POLICY_MODES)[number];

export type PresetHarness = Extract<HarnessWord, "antigravity" | "claude-code" | "codex" | "cursor" | "kiro" | "zorvo">;

export interface ModePreset {
  readonly harness: PresetHarness;
  readonly id: string;
  readonly label: string;
  readonly description: string;
  readonly policy: PolicyMode;
  /** A plan mode. */
  readonly plan?: true;
  /** No longer offered at launch. */
  readonly retired?: true;
}

export const MODE_PRESETS: readonly ModePreset[] = [
  { harness: "antigravity", id: "default", label: "Ask first", description: "Ask before every edit, command and web tool", policy: "default" },
  { harness: "antigravity", id: "auto_edit", label: "Auto edits", description: "Edit files without asking; ask before commands and web tools", policy: "accept-edits" },
  { harness: "antigravity", id: "yolo", label: "Full access", description: "Run every tool without asking", policy: "bypass-permissions" },
  { harness: "claude-code", id: "default", label: "Ask first", description: "Always ask before making changes", policy: "default" },
  { harness: "claude-code", id: "acceptEdits", label: "Auto edits", description: "Automatically accept all file edits", policy: "accept-edits" },
  { harness: "claude-code", id: "plan", label: "Plan", description: "Create a plan before making changes", policy: "default", plan: true },
  { harness: "claude-code", id: "auto", label: "Auto", description: "Claude handles permission decisions", policy: "auto" },
  { harness: "claude-code", id: "bypassPermissions", label: "Full access", description: "Accepts all permissions", policy: "bypass-permissions" },
  { harness: "codex", id: "read-only", label: "Ask first", description: "Always ask to edit files outside the workspace", policy: "default" },
  { harness: "codex", id: "agent", label: "Auto review", description: "Codex's reviewer approves or denies edits outside the workspace", policy: "auto" },
  { harness: "codex", id: "agent-full-access", label: "Full access", description: "Unrestricted access to the internet and every file in the sandbox", policy: "bypass-permissions" },
  { harness: "cursor", id: "agent", label: "Agent", description: "Full agent capabilities with tool access", policy: "accept-edits" },
  { harness: "cursor", id: "plan", label: "Plan", description: "Read-only mode for planning and designing before implementation", policy: "default", plan: true },
  { harness: "cursor", id: "ask", label: "Ask", description: "Q&A mode - no edits or command execution", policy: "default" },
  { harness: "kiro", id: "vibe", label: "Default", description: "General coding assistance", policy: "default" },
  { harness: "kiro", id: "spec", label: "Spec", description: "Structured feature development", policy: "default" },
  { harness: "kiro", id: "quick-spec", label: "Quick spec", description: "Clarifies, then writes the requirements, design and tasks", policy: "default" },
  { harness: "kiro", id: "bug-fix", label: "Bug fix", description: "Investigates, diagnoses and resolves a bug", policy: "default" },
  { harness: "kiro", id: "plan", label: "Plan", description: "Breaks an idea down into an implementation plan without making changes", policy: "default" },
  { harness: "kiro", id: "autonomous", label: "Autonomous", description: "Hands the work to planner and coder subagents", policy: "default" },
  { harness: "kiro", id: "semantic_reviewer", label: "Reviewer", description: "Reviews a local or pull request diff and writes a verdict", policy: "default" },
  { harness: "kiro", id: "kiro_default", label: "Default", description: "The default agent for Kiro CLI", policy: "default", retired: true },
  { harness: "kiro", id: "kiro_planner", label: "Planner", description: "Breaks ideas down into implementation plans", policy: "default", retired: true },
  { harness: "kiro", id: "kiro_guide", label: "Guide", description: "Answers questions about Kiro CLI from its documentation", policy: "default", retired: true },
  { harness: "zorvo", id: "ask", label: "Ask", description: "Ask before every edit, command and tool call", policy: "default" },
  { harness: "zorvo", id: "read-only", label: "Read only", description: "Read inside the workspace without asking; refuse every edit and command", policy: "default" },
  { harness: "zorvo", id: "auto-edit", label: "Auto-edit", description: "Read and edit inside the workspace without asking; ask before commands", policy: "accept-edits" },
  { harness: "zorvo", id: "auto", label: "Auto", description: "Read, edit and run confined commands inside the workspace without asking; ask before an unconfined command or anything outside it", policy: "auto" },
  { harness: "zorvo", id: "full-access", label: "Full access", description: "Edit and run commands inside the workspace without asking; still ask before anything outside it", policy: "bypass-permissions" },
];

export const PRESET_HARNESSES: readonly PresetHarness[] = ["antigravity", "claude-code", "codex", "cursor", "kiro", "zorvo"];

/** The native mode a harness starts in for each policy; a missing entry means it has none. */
export const LAUNCH_MODES: Readonly<Record<PresetHarness, Partial<Record<PolicyMode, string>>>> = {
  antigravity: { default: "default", "accept-edits": "auto_edit", auto: "auto_edit", "bypass-permissions": "yolo" },
  "claude-code": { default: "default", "accept-edits": "acceptEdits", auto: "acceptEdits", "bypass-permissions": "bypassPermissions" },
  codex: { default: "read-only", "accept-edits": "read-only", auto: "agent", "bypass-permissions": "agent-full-access" },
  cursor: { default: "agent", "accept-edits": "agent", auto: "agent", "bypass-permissions": "agent" },
  kiro: { default: "vibe" },
  zorvo: { default: "ask", "accept-edits": "auto-edit", auto: "auto-edit", "bypass-permissions": "full-access" },
};

const CURSOR_NOTE = "Cursor edits files without asking in every mode; only shell commands ask";
const KIRO_NOTE = "Kiro CLI has no native mode for this, so Mirtolex's approval check applies it";

export const POLICY_NOTES: Readonly<Partial<Record<PresetHarness, Partial<Record<PolicyMode, string>>>>> = {
  "claude-code": { auto: "Claude Code has no separate edits + shell mode, so it starts in Auto edits" },
  cursor: { default: CURSOR_NOTE, "accept-edits": CURSOR_NOTE, auto: CURSOR_NOTE, "bypass-permissions": CURSOR_NOTE },
  kiro: { "accept-edits": KIRO_NOTE, auto: KIRO_NOTE, "bypass-permissions": KIRO_NOTE },
};

export const SYNTHETIC_PLAN_MODE = {
  id: "mzx:plan",
  label: "Plan",
  description: "Read-only exploration. The agent proposes a plan and waits for approval before changing anything.",
} as const;

const PRESETS_BY_HARNESS: ReadonlyMap<PresetHarness, readonly ModePreset[]> = new Map(
  PRESET_HARNESSES.map((harness) => [harness, MODE_PRESETS.filter((preset) => preset.harness === harness)]),
);

export type AdvertisedMode = string | { readonly id: string };

/**
 * The preset of a mode id. Several harnesses share ids ("plan", "auto", "agent"), so the harness
 * whose own modes overlap the advertised ones most wins, the first in table order on a tie.
 */
export function presetForMode(modeId: string, availableModes: readonly AdvertisedMode[]): ModePreset | undefined {
  const advertised = new Set(availableModes.map((mode) => (typeof mode === "string" ? mode : mode.id)));
  let best: { preset: ModePreset; overlap: number } | undefined;
  for (const presets of PRESETS_BY_HARNESS.values()) {
    const preset = presets.find((candidate) => candidate.id === modeId);
    if (!preset) continue;
    const overlap = presets.filter((candidate) => advertised.has(candidate.id)).length;
    if (!best || overlap > best.overlap) best = { preset, overlap };
  }
  return best?.preset;
}

export function launchModeId(harness: PresetHarness, policy: PolicyMode): string | undefined {
  return LAUNCH_MODES[harness][policy];
}

export function policyNote(harness: string, policy: PolicyMode): string | undefined {
  return POLICY_NOTES[harness as PresetHarness]?.[policy];
}
