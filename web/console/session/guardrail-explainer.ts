// The sentence for a request the organisation's guardrails refused, and the permission and
// network modes those guardrails speak of.
import { sandboxSize } from "../../api/models/sandbox-choices.ts";
import { harnessLabel } from "../composer/harness-labels.ts";

export interface GuardrailRefusal {
  readonly rule: string;
  readonly requested: string;
  readonly allowed: readonly string[];
}

export interface ModeText {
  readonly label: string;
  readonly description: string;
}

export const PERMISSION_MODES: Readonly<Record<string, ModeText>> = {
  default: { label: "Ask first", description: "Agents prompt before every protected action." },
  "accept-edits": { label: "Auto edits", description: "Agents may apply file edits without asking." },
  auto: { label: "Auto edits + shell", description: "Agents may also run shell commands and search and fetch from the web." },
  "bypass-permissions": { label: "Full access", description: "Agents never ask before editing files or running commands." },
};

export const PERMISSION_MODE_NOTE = "Guardrails apply to tool gateway calls. In Auto edits + shell and Full access, built-in tools aren't checked.";

export const NETWORK_MODES: Readonly<Record<string, ModeText>> = {
  none: { label: "No network", description: "Only the hosts Mirtolex itself needs." },
  trusted: { label: "Trusted hosts", description: "Package registries and toolchains. Sessions without a repository use this." },
  full: { label: "Full access", description: "Any public host." },
  custom: { label: "Custom hosts", description: "The hosts a repository's environment lists." },
};

const G = "Your organization's guardrails";
const OWNER = " Ask the account owner if you need it.";
export const GENERIC_REFUSAL = `${G} don't allow this.${OWNER}`;

// "acceptEdits", "accept_edits" and "accept-edits" name the same mode.
const modeKey = (value: string) => value.trim().replace(/([a-z])([A-Z])/g, "$1-$2").replaceAll("_", "-").toLowerCase();
const modeLabel = (table: Readonly<Record<string, ModeText>>, value: string) => table[modeKey(value)]?.label ?? value;

const plural = (n: number, unit: string) => `${n} ${unit}${n === 1 ? "" : "s"}`;

/** Seconds as "2 days", "3 hours", "1 hour 30 minutes" or "45 minutes"; anything else as given. */
export function guardrailDuration(value: string): string {
  const text = value.trim();
  if (!/^\d+(\.\d+)?$/.test(text)) return value;
  const seconds = Number(text);
  if (seconds > 0 && seconds % 86_400 === 0) return plural(seconds / 86_400, "day");
  if (seconds > 0 && seconds % 3_600 === 0) return plural(seconds / 3_600, "hour");
  const minutesTotal = Math.round(seconds / 60);
  const hours = Math.floor(minutesTotal / 60);
  const minutes = minutesTotal % 60;
  if (hours === 0) return plural(minutes, "minute");
  return minutes === 0 ? plural(hours, "hour") : `${plural(hours, "hour")} ${plural(minutes, "minute")}`;
}

const sizeLabel = (value: string) => sandboxSize(value)?.label ?? value;
const UPPER_SNAKE = /^[A-Z][A-Z0-9]*(_[A-Z0-9]+)*$/;

const SENTENCES: Readonly<Record<string, (requested: string, allowed: string) => string>> = {
  max_permission_mode: (r, a) =>
    `${G} let an agent go no further than “${modeLabel(PERMISSION_MODES, a)}” without asking, and this asks for “${modeLabel(PERMISSION_MODES, r)}”.`,
  allowed_network_modes: (r) =>
    NETWORK_MODES[modeKey(r)] ? `${G} don't allow “${modeLabel(NETWORK_MODES, r)}” network access.` : `${G} don't allow reaching “${r}”, which a repository credential opens.`,
  allowed_harnesses: (r) => `${G} don't allow the ${harnessLabel(r)} coding agent.`,
  allowed_models: (r) => {
    if (r.trim() === "") return `${G} only allow some models, so this agent needs one of them set.`;
    if (UPPER_SNAKE.test(r)) return `${G} don't allow the repository variable ${r} while models are limited, because it can change the model.`;
    return `${G} don't allow the model “${r}”.`;
  },
  allowed_mcp_servers: (r) => `${G} don't allow the MCP server “${r}”.`,
  max_sandbox_size: (r, a) =>
    `${G} allow sandboxes up to ${sizeLabel(a)}, and this needs ${modeKey(r) === "custom" ? "a larger custom size" : sizeLabel(r)}.`,
  max_run_duration: (r, a) => `${G} allow sessions of up to ${guardrailDuration(a)}, and this agent is set to run for ${guardrailDuration(r)}.`,
};

export function GuardrailExplainer(refusal: GuardrailRefusal): string {
  const sentence = SENTENCES[refusal.rule.trim()];
  if (!sentence) return GENERIC_REFUSAL;
  if (refusal.requested.trim() === "settings.acp_args") {
    return `${G} don't allow agents to pass their own adapter arguments while permission modes or models are limited.${OWNER}`;
  }
  return `${sentence(refusal.requested, refusal.allowed[0] ?? "")}${OWNER}`;
}

/** The guardrail wording of a chat-channel notice, which carries the first allowed value only. */
export const guardrailNoticeText = (notice: { rule?: string; requested?: string; allowed?: string }): string =>
  GuardrailExplainer({ rule: notice.rule ?? "", requested: notice.requested ?? "", allowed: notice.allowed ? [notice.allowed] : [] });
