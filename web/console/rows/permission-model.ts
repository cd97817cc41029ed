// What a permission card shows and which of the agent's options each control picks.
import type { PermissionOption } from "../chat/acp-events.ts";

type Loose = Readonly<Record<string, unknown>>;

const text = (value: unknown): string => (typeof value === "string" ? value.trim() : "");
const isObject = (value: unknown): value is Loose => typeof value === "object" && value !== null && !Array.isArray(value);

export interface PermissionSubject {
  readonly title: string;
  readonly toolKind: string;
  readonly input: Loose | null;
  readonly mcp: boolean;
}

const GENERIC_NAMES = new Set(["permission requested", "unknown tool", "tool", "other"]);

export function inputPath(input: Loose | null): string {
  return text(input?.["file_path"]) || text(input?.["filePath"]) || text(input?.["path"]);
}

export function inputCommand(input: Loose | null): string {
  return text(input?.["command"]) || text(input?.["cmd"]);
}

export function mcpServerTool(input: Loose | null): { readonly server: string; readonly tool: string } | undefined {
  const server = text(input?.["server"]) || text(input?.["server_name"]) || text(input?.["serverName"]);
  const tool = text(input?.["tool"]) || text(input?.["tool_name"]) || text(input?.["toolName"]);
  return server !== "" && tool !== "" ? { server, tool } : undefined;
}

export function permissionTitle({ title, toolKind, input }: PermissionSubject): string {
  const mcp = mcpServerTool(input);
  if (mcp) return `Use tool ${mcp.server} ${mcp.tool}?`;
  const kind = toolKind.toLowerCase();
  if (/bash|shell|execute|terminal/.test(kind)) return "Run shell command?";
  const path = inputPath(input);
  if (kind === "read" && path !== "") return "Read file?";
  if (path !== "" && /write|edit|delete|patch|move|rename/.test(kind)) {
    if (kind.includes("delete")) return "Delete file?";
    if (/move|rename/.test(kind)) return "Move file?";
    if (kind.includes("write") || input?.["content"] !== undefined || /^Write /.test(title.trim())) return "Write file?";
    return "Edit file?";
  }
  if (/network|fetch|http|web/.test(kind)) return "Make network request?";
  if (inputCommand(input) !== "") return "Run shell command?";
  const name = [title.trim(), text(input?.["tool"]), text(input?.["name"])].find((candidate) => candidate !== "" && !GENERIC_NAMES.has(candidate.toLowerCase()));
  return name ? `Use tool ${name}?` : "Use this tool?";
}

/** The target a permission is for: the path of a file edit, else the command, path, URL, URI, summary or title. */
export function permissionTarget(subject: PermissionSubject): string {
  const { input } = subject;
  const path = inputPath(input);
  if (path !== "" && /write|edit|delete|patch|move|rename/.test(subject.toolKind.toLowerCase())) return path;
  return inputCommand(input) || path || text(input?.["url"]) || text(input?.["uri"]) || text(input?.["summary"]) || subject.title.trim();
}

/** The first 6 and last 4 lines, with a line of dots between when cut. */
export function abbreviateTarget(value: string): string {
  const lines = value.split("\n");
  if (lines.length <= 10) return value;
  return [...lines.slice(0, 6), "…", ...lines.slice(-4)].join("\n");
}

export interface PermissionArgument {
  readonly name: string;
  readonly value: string;
  readonly multiline: boolean;
}

function argumentText(value: unknown): string {
  if (value === undefined || value === null || value === "") return "(empty)";
  if (typeof value === "string") return value;
  return JSON.stringify(value, null, 2);
}

/** The arguments list, for MCP tools and titles that begin with "Use". */
export function permissionArguments(subject: PermissionSubject, shownTitle: string): PermissionArgument[] | undefined {
  if (!subject.mcp && !/^Use\b/.test(shownTitle)) return undefined;
  const input = subject.input ?? {};
  const identity = mcpServerTool(subject.input);
  let source: Loose;
  if (identity) source = isObject(input["arguments"]) ? input["arguments"] : {};
  else {
    const { server: _server, tool: _tool, ...rest } = input as Record<string, unknown>;
    source = rest;
  }
  return Object.entries(source).map(([name, value]) => {
    const shown = argumentText(value);
    return { name, value: shown, multiline: shown.length > 120 || shown.includes("\n") };
  });
}

export function argumentToggleText(argument: PermissionArgument, open: boolean): string {
  if (open) return `Hide ${argument.name}`;
  const lines = argument.value.split("\n").length;
  return lines > 1 ? `Show all of ${argument.name} (${lines} lines)` : `Show all of ${argument.name} (${argument.value.length} characters)`;
}

// ---- options ----

export type OptionKind = "allow_once" | "allow_always" | "reject_once" | "reject_always" | (string & {});

const UI_SPELLINGS: Readonly<Record<string, OptionKind>> = {
  "allow-once": "allow_once",
  "allow-always": "allow_always",
  "reject-once": "reject_once",
  "reject-always": "reject_always",
};

export function normaliseKind(kind: string): OptionKind {
  if (Object.hasOwn(UI_SPELLINGS, kind)) return UI_SPELLINGS[kind] as OptionKind;
  return kind.startsWith("_mzx:") ? kind.slice("_mzx:".length) : kind;
}

const STANDARD_LABELS: Readonly<Record<string, string>> = {
  allow_once: "Allow",
  allow_always: "Always allow",
  reject_once: "Deny",
  reject_always: "Always deny",
};

export const isStandardKind = (kind: string): boolean => Object.hasOwn(STANDARD_LABELS, kind);
const isAllow = (kind: string) => kind === "allow_once" || kind === "allow_always";
const isReject = (kind: string) => kind === "reject_once" || kind === "reject_always";

export interface CardOption {
  readonly optionId: string;
  readonly kind: OptionKind;
  readonly label: string;
  readonly confirm?: { readonly title: string; readonly description: string; readonly grants: readonly string[] };
}

/** A confirmation step the agent asks for under `_meta.mirtolex.confirm` (true, or {title, description, grants}). */
function confirmOf(option: PermissionOption, label: string): CardOption["confirm"] {
  const own = option._meta?.["mirtolex"];
  const raw = isObject(own) ? own["confirm"] : undefined;
  if (raw !== true && !isObject(raw)) return undefined;
  const details = isObject(raw) ? raw : {};
  const grants = Array.isArray(details["grants"]) ? details["grants"].filter((grant): grant is string => typeof grant === "string") : [];
  return { title: text(details["title"]) || `${label}?`, description: text(details["description"]), grants };
}

/** The agent's options as the card names them; a nameless one is named by its id. */
export function cardOptions(options: readonly PermissionOption[]): CardOption[] {
  return options.map((option) => {
    const kind = normaliseKind(option.kind);
    const label = text(option.name) || option.optionId;
    const confirm = confirmOf(option, label);
    return { optionId: option.optionId, kind, label, ...(confirm ? { confirm } : {}) };
  });
}

export interface ButtonLayout {
  /** Outline buttons, in order: other kinds and reject kinds. */
  readonly secondary: readonly CardOption[];
  /** A "Deny" button without an option behind it. */
  readonly plainDeny: boolean;
  readonly primary: CardOption | undefined;
  /** Further allow options, in the split button's menu. */
  readonly more: readonly CardOption[];
  /** No options at all: "Deny" and "Allow". */
  readonly bare: boolean;
}

export function buttonLayout(all: readonly CardOption[], forcePrompt: boolean): ButtonLayout {
  const options = forcePrompt ? all.filter((option) => option.kind !== "allow_always") : all;
  if (all.length === 0) return { secondary: [], plainDeny: false, primary: undefined, more: [], bare: true };
  const secondary = options.filter((option) => !isAllow(option.kind));
  const allows = options.filter((option) => isAllow(option.kind));
  const primary = allows.find((option) => option.kind === "allow_once") ?? allows[0];
  return {
    secondary,
    plainDeny: !options.some((option) => isReject(option.kind)),
    primary,
    more: allows.filter((option) => option !== primary),
    bare: false,
  };
}

export function optionLabel(option: CardOption): string {
  return option.label || STANDARD_LABELS[option.kind] || option.optionId;
}

/** What Escape picks: reject-once, else reject-always, else a cancel. */
export function escapeChoice(options: readonly CardOption[]): CardOption | "cancel" {
  return options.find((option) => option.kind === "reject_once") ?? options.find((option) => option.kind === "reject_always") ?? "cancel";
}

export function allowOnceChoice(options: readonly CardOption[]): CardOption | undefined {
  return options.find((option) => option.kind === "allow_once");
}

export const PermissionTexts = Object.freeze({
  sensitive: "Sensitive path — allow once only",
  replaceAll: "Replaces every match in the file, not only the one shown.",
  sendFailed: "Your answer couldn't be sent. Try again.",
  optionGone: "This permission option is no longer available.",
  chooseOption: "Choose one of the permission options supplied by the agent.",
  insteadHint: "Tell the agent what to do instead.",
});

/** The reply for a chosen option, checked against the agent's current options. */
export function optionReply(
  optionId: string,
  current: readonly PermissionOption[],
): { readonly ok: true; readonly optionId: string } | { readonly ok: false; readonly error: string } {
  if (optionId === "") return { ok: false, error: PermissionTexts.chooseOption };
  return current.some((option) => option.optionId === optionId) ? { ok: true, optionId } : { ok: false, error: PermissionTexts.optionGone };
}

export const rejects = (kind: string): boolean => isReject(kind);
