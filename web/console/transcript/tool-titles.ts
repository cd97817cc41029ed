// Titles of tool rows: Claude Code's own tools, and MCP tools by server, with the platform's own
// tool servers by name.
import { isObject, type JsonObject } from "../chat/json-values.ts";
import { stripStatusPrefix, type ToolRow } from "./tool-row.ts";

type TitleRow = Pick<ToolRow, "title" | "input" | "output" | "meta">;

export interface McpIdentity {
  readonly server: string;
  readonly tool: string;
}

function quoted(value: unknown): string {
  if (typeof value !== "string") return "";
  const collapsed = value.replace(/\s+/g, " ").trim();
  return collapsed === "" ? "" : ` "${collapsed}"`;
}

type OwnTitle = (args: JsonObject, output: string) => string;

/** The platform's own tool servers, by "<server>/<tool>". */
export const OWN_TOOL_TITLES: Readonly<Record<string, OwnTitle>> = {
  "mzx-publish/create_pull_request": (_args, output) => {
    const number = /\/pull\/(\d+)/.exec(output)?.[1];
    return number ? `Publish pull request #${number}` : "Publish pull request";
  },
  "mzx-publish/write_artifact": (args) =>
    `Save document${quoted(typeof args.title === "string" && args.title.trim() !== "" ? args.title : args.key)}`,
  "mzx-memory/remember": () => "Remember",
  "mzx-memory/recall": () => "Recall memories",
  "mzx-memory/forget": () => "Forget a memory",
  "mzx-memory/semantic_search": (args) => `Search the code${quoted(args.query)}`,
  "mzx-computer/screenshot": () => "Take a screenshot",
  "mzx-orchestrate/delegate_task": () => "Delegate a task",
  "mzx-orchestrate/task_status": () => "Check a delegated task",
  "mzx-orchestrate/task_cancel": () => "Cancel a delegated task",
  "mzx-orchestrate/task_answer": () => "Answer a delegated task",
  "mzx-orchestrate/orchestrator_capabilities": () => "List delegation targets",
  "mzx-pages/html_preview": () => "Preview HTML page",
};

function isOwnTool(server: string, tool: string): boolean {
  return Object.hasOwn(OWN_TOOL_TITLES, `${server}/${tool}`);
}

function text(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function metaObject(row: Pick<ToolRow, "meta">, key: string): JsonObject | undefined {
  const value = row.meta?.[key];
  return isObject(value) ? value : undefined;
}

export function claudeToolName(row: Pick<ToolRow, "meta">): string {
  return text(metaObject(row, "claudeCode")?.toolName);
}

const DOUBLE_UNDERSCORE = /^mcp__(.+?)__(.+)$/;
const DOTTED = /^mcp\.([^.\s]+)\.(\S+)$/;
const SCOPED = /^@([^/\s]+)\/(\S+)$/;
const COLON = /^([^:\s]+):\s*(\S+)$/;

function pair(match: RegExpExecArray | null): McpIdentity | undefined {
  return match ? { server: match[1] as string, tool: match[2] as string } : undefined;
}

export function mcpIdentity(row: TitleRow): McpIdentity | undefined {
  const zorvo = metaObject(row, "zorvo");
  if (zorvo && text(zorvo.mcpServer) !== "" && text(zorvo.toolName) !== "") {
    return { server: text(zorvo.mcpServer), tool: text(zorvo.toolName) };
  }
  const kiro = metaObject(row, "kiro");
  if (kiro && text(kiro.mcpServerName) !== "" && text(kiro.toolName) !== "") {
    return { server: text(kiro.mcpServerName), tool: text(kiro.toolName) };
  }
  const named = pair(DOUBLE_UNDERSCORE.exec(claudeToolName(row))) ?? pair(DOUBLE_UNDERSCORE.exec(row.title.trim()));
  if (named) return named;
  if (row.meta?.is_mcp_tool_call === true) {
    const dotted = pair(DOTTED.exec(row.title.trim()));
    if (dotted) return dotted;
  }
  const title = stripStatusPrefix(row.title).trim();
  for (const form of [DOTTED, SCOPED, COLON]) {
    const found = pair(form.exec(title));
    if (found && isOwnTool(found.server, found.tool)) return found;
  }
  return undefined;
}

function identifiedTitle(identity: McpIdentity, row: Pick<ToolRow, "input" | "output">): string {
  const own = OWN_TOOL_TITLES[`${identity.server}/${identity.tool}`];
  if (own && Object.hasOwn(OWN_TOOL_TITLES, `${identity.server}/${identity.tool}`)) {
    const input = row.input ?? {};
    const args = isObject(input.arguments) ? input.arguments : input;
    return own(args, row.output);
  }
  return `${identity.server}: ${identity.tool.replace(/_/g, " ")}`;
}

/** The title of an MCP tool named in the "mcp__<server>__<tool>" form, else the name itself. */
function listedToolTitle(name: string): string {
  const identity = pair(DOUBLE_UNDERSCORE.exec(name));
  return identity ? identifiedTitle(identity, { input: null, output: "" }) : name;
}

/** Titles for a few of Claude Code's own tools. */
export function claudeToolTitle(row: TitleRow): string | undefined {
  const name = claudeToolName(row);
  if (name === "ToolSearch") {
    const query = text(row.input?.query);
    if (!query.startsWith("select:")) return `Search tools for "${query}"`;
    const names = query
      .slice("select:".length)
      .split(",")
      .map((part) => part.trim())
      .filter((part) => part !== "");
    return names.length === 0 ? "Load tools" : `Load tools: ${names.map(listedToolTitle).join(", ")}`;
  }
  if (name === "Write") {
    const path = text(row.input?.file_path) || text(row.input?.path);
    if (path.includes("/.claude/plans/")) return "Write plan";
  }
  return undefined;
}

/** The title the console gives a tool row; empty when the agent's own title should stand. */
export function toolTitle(row: TitleRow): string {
  const claude = claudeToolTitle(row);
  if (claude !== undefined) return claude;
  const identity = mcpIdentity(row);
  return identity ? identifiedTitle(identity, row) : "";
}
