import { describe, expect, it } from "vitest";

import { initialAcpClientState, type AcpClientState } from "../chat/index.ts";
import { modeChoices, offersEffort, planModeOf, resolveModeChoice, selectedModeId } from "./mode-choices.ts";
import { planReviewOutcome } from "./plan-review-outcome.ts";
import { resolveSlashCommand } from "./slash-command-matcher.ts";
import {
  commandTranscript,
  compactionCaption,
  compactionSkipped,
  diffStatsByPath,
  diffSummary,
  displayCommand,
  errorTail,
  extractLinks,
  hasErrorWords,
  isBackgroundTool,
  lastLines,
  lineCount,
  lineDiff,
  looksLikeStackTrace,
  questionRows,
  resultCaption,
  shellCommand,
  smallDiff,
  stripRunPath,
  switchModePlan,
  toolDuration,
  toolExitCode,
  truncateOutput,
  unquote,
  webSearchOf,
} from "./tool-captions.ts";
import { askUserQuestion, stripStatusPrefix, toolRow, type ToolRow } from "./tool-row.ts";
import { mcpIdentity, toolTitle } from "./tool-titles.ts";

function row(fields: Partial<ToolRow> & { readonly block?: never } = {}): ToolRow {
  return { ...toolRow({ kind: "tool", toolCallId: "t1", title: "", status: "completed" }), ...fields };
}

describe("toolRow", () => {
  it("fills missing fields and hides an asynchronous launch text", () => {
    expect(toolRow({ kind: "tool", toolCallId: "t", title: "Task", status: "completed", input: {}, output: "Async agent launched successfully. id=1" })).toEqual({
      toolCallId: "t",
      title: "Task",
      toolKind: "",
      status: "completed",
      input: null,
      output: "",
      diffs: [],
      images: [],
      error: "",
      locationCount: null,
      startedAt: null,
      runningAt: null,
      updatedAt: null,
      parentId: null,
      meta: null,
      subagentOf: "",
    });
  });
});

describe("titles", () => {
  it.each([
    [{ title: "mcp__mzx-memory__recall" }, "Recall memories"],
    [{ title: "mcp__github__create_issue" }, "github: create issue"],
    [{ title: "x", meta: { kiro: { mcpServerName: "mzx-pages", toolName: "html_preview" } } }, "Preview HTML page"],
    [{ title: "x", meta: { zorvo: { mcpServer: "mzx-memory", toolName: "forget" } } }, "Forget a memory"],
    [{ title: "github: create_issue" }, ""],
    [{ title: "Running: mzx-memory: remember" }, "Remember"],
    [{ title: "@mzx-computer/screenshot" }, "Take a screenshot"],
    [{ title: "mcp.github.search", meta: { is_mcp_tool_call: true } }, "github: search"],
    [{ title: "mcp.github.search" }, ""],
    [{ title: "mcp__mzx-publish__create_pull_request", output: "https://gh/o/r/pull/42" }, "Publish pull request #42"],
    [{ title: "mcp__mzx-publish__create_pull_request", output: "done" }, "Publish pull request"],
    [{ title: "mcp__mzx-publish__write_artifact", input: { arguments: { title: "  Release\nnotes " } } }, 'Save document "Release notes"'],
    [{ title: "mcp__mzx-publish__write_artifact", input: { key: "k1" } }, 'Save document "k1"'],
    [{ title: "mcp__mzx-memory__semantic_search", input: { query: "auth flow" } }, 'Search the code "auth flow"'],
    [{ title: "mcp__mzx-memory__semantic_search" }, "Search the code"],
    [{ title: "ToolSearch", meta: { claudeCode: { toolName: "ToolSearch" } }, input: { query: "slack" } }, 'Search tools for "slack"'],
    [
      { title: "ToolSearch", meta: { claudeCode: { toolName: "ToolSearch" } }, input: { query: "select:mcp__mzx-memory__recall,Other" } },
      "Load tools: Recall memories, Other",
    ],
    [{ title: "ToolSearch", meta: { claudeCode: { toolName: "ToolSearch" } }, input: { query: "select:" } }, "Load tools"],
    [{ title: "Write", meta: { claudeCode: { toolName: "Write" } }, input: { file_path: "/home/u/.claude/plans/p.md" } }, "Write plan"],
    [{ title: "Write", meta: { claudeCode: { toolName: "Write" } }, input: { file_path: "/src/a.ts" } }, ""],
  ] as const)("%j reads %j", (fields, title) => {
    expect(toolTitle(row(fields as Partial<ToolRow>))).toBe(title);
  });

  it("identifies a Claude Code MCP tool by its tool name", () => {
    expect(mcpIdentity(row({ title: "Recall", meta: { claudeCode: { toolName: "mcp__mzx-memory__recall" } } }))).toEqual({
      server: "mzx-memory",
      tool: "recall",
    });
  });

  it.each([
    ["Running: npm test", "npm test"],
    ["ran : ls", "ls"],
    ["PAUSED:x", "x"],
    ["Read file", "Read file"],
  ])("stripStatusPrefix(%j)", (title, stripped) => {
    expect(stripStatusPrefix(title)).toBe(stripped);
  });

  it.each([
    ["mcp__mirtolex__ask_user", "Pick one?", "Pick one?"],
    ["@mirtolex/ask_user", " Pick? ", "Pick?"],
    ["Waiting: ask_user", "Q", "Q"],
    ["ask_users", "Q", undefined],
  ])("askUserQuestion of %j", (title, question, expected) => {
    expect(askUserQuestion(row({ title, input: { question } }))).toBe(expected);
  });
});

describe("shell commands", () => {
  it.each([
    [{ toolKind: "execute", input: { command: " npm test " } }, "npm test"],
    [{ toolKind: "Bash", input: {} }, undefined],
    [{ toolKind: "other", title: "git status" }, "git status"],
    [{ toolKind: "other", title: "Read a.ts" }, undefined],
    [{ toolKind: "other", title: "foo | bar" }, "foo | bar"],
    [{ toolKind: "other", title: "'deploy now'", input: { command: "'deploy now'" } }, "'deploy now'"],
    [{ toolKind: "other", title: "deploy now", input: { command: "'deploy now'" } }, "deploy now"],
  ] as const)("%j", (fields, command) => {
    expect(shellCommand(row(fields as Partial<ToolRow>))).toBe(command);
  });

  it.each([
    ["'ls  -la'", "ls -la"],
    ['"say \\"hi\\""', 'say "hi"'],
    ['"a" && "b"', '"a" && "b"'],
    ["'it's'", "'it's'"],
    ["plain", "plain"],
  ])("unquote(%j)", (command, unquoted) => {
    expect(unquote(command)).toBe(unquoted);
  });

  it("shows the first command and counts the rest", () => {
    expect(displayCommand("cd a && make")).toEqual({ first: "cd a", more: 1 });
    expect(displayCommand("'npm  test' ; ls")).toEqual({ first: "npm test", more: 1 });
    expect(commandTranscript("git status")).toBe("$ git status");
    expect(commandTranscript("cat <<EOF\nhi\n\nEOF")).toBe("$ cat <<EOF\n│ hi\n│ EOF");
  });

  it.each([
    [{ input: { run_in_background: true } }, true],
    [{ meta: { claudeCode: { toolResponse: { backgroundTaskId: "b1" } } } }, true],
    [{ meta: { jetbrains: { air: { asyncTasks: { backgrounded: true } } } } }, true],
    [{ input: { run_in_background: "yes" } }, false],
  ] as const)("isBackgroundTool(%j)", (fields, background) => {
    expect(isBackgroundTool(row(fields as Partial<ToolRow>))).toBe(background);
  });
});

describe("exit codes and errors", () => {
  it.each([
    ["meta on a successful tool", { status: "completed", meta: { terminal_exit: { exit_code: 0 } } }, 0],
    ["camel-case meta", { status: "completed", meta: { terminalExit: { exitCode: 2.7 } } }, 2],
    ["text of a successful tool", { status: "completed", error: "Exit code 1" }, undefined],
    ["error of a failed tool", { status: "failed", error: "boom\nexit status 3" }, 3],
    ["first output line of a failed tool", { status: "failed", output: "Exited with code 127\nmore" }, 127],
    ["a later output line", { status: "failed", output: "x\nExit code 4" }, undefined],
    ["a non-finite meta code", { status: "failed", meta: { terminal_exit: { exit_code: null } }, error: "EXIT CODE 5" }, 5],
  ] as const)("%s", (_name, fields, code) => {
    expect(toolExitCode(row(fields as Partial<ToolRow>))).toBe(code);
  });

  it("puts the error before the tail unless the tail holds it", () => {
    const output = Array.from({ length: 20 }, (_, index) => `line ${index + 1}`).join("\n");
    expect(errorTail(row({ output, error: "<tool_use_error>Error: bad</tool_use_error>" }))).toBe(
      ["bad", ...Array.from({ length: 12 }, (_, index) => `line ${index + 9}`)].join("\n"),
    );
    expect(errorTail(row({ output: "x\nline 20 failed", error: "line 20 failed" }))).toBe("x\nline 20 failed");
  });

  it.each([
    ["\u001b[31mError\u001b[0m: bad", false],
    ["3 errors found", true],
    ["Tests FAILED", true],
    ["✗ check", true],
    ["no problems; terrors", false],
  ])("hasErrorWords(%j)", (value, expected) => {
    expect(hasErrorWords(value)).toBe(expected);
  });

  it.each([
    ["TypeError: x is undefined", true],
    ["\n  Error: boom", true],
    ["RuntimeException: nope", true],
    ["ok\n    at main (a.js:1:1)", true],
    ["all good", false],
  ])("looksLikeStackTrace(%j)", (value, expected) => {
    expect(looksLikeStackTrace(value)).toBe(expected);
  });
});

describe("output and diffs", () => {
  const numbered = (count: number) => Array.from({ length: count }, (_, index) => `${index + 1}`).join("\n");

  it.each([
    [61, 0, 61],
    [62, 2, 61],
    [100, 40, 61],
  ])("an output of %i lines omits %i", (count, omitted, shown) => {
    const result = truncateOutput(`${numbered(count)}\n\n`);
    expect(result.omitted).toBe(omitted);
    const lines = result.text.split("\n");
    expect(lines).toHaveLength(shown);
    if (omitted > 0) expect(lines[40]).toBe(`… +${omitted} lines`);
  });

  it("truncates blank output to nothing", () => {
    expect(truncateOutput(" \r\n\n")).toEqual({ text: "", omitted: 0 });
  });

  it.each([
    ["a\nb\n", 2, "a\nb"],
    ["", 0, ""],
    ["one", 1, "one"],
  ])("lineCount and lastLines of %j", (value, count, last) => {
    expect(lineCount(value)).toBe(count);
    expect(lastLines(value, 8)).toBe(last);
  });

  it("counts changed lines between the common ends", () => {
    expect(lineDiff("a\nb\nc", "a\nx\ny\nc")).toEqual({ additions: 2, deletions: 1 });
    expect(lineDiff("", "new")).toEqual({ additions: 1, deletions: 0 });
    const stats = diffStatsByPath([
      { path: " a.ts", oldText: "1", newText: "2" },
      { path: "b.ts", oldText: "", newText: "x" },
      { path: "a.ts ", oldText: "", newText: "y" },
    ]);
    expect(stats).toEqual([
      { path: "a.ts", additions: 2, deletions: 1 },
      { path: "b.ts", additions: 1, deletions: 0 },
    ]);
    expect(diffSummary(stats)).toBe("3 lines added, 1 removed");
    expect(diffSummary([{ path: "a", additions: 1, deletions: 0 }])).toBe("1 line added, 0 removed");
  });

  it.each([
    [[{ path: "a", oldText: numbered(40), newText: numbered(40) }], true],
    [[{ path: "a", oldText: numbered(40), newText: numbered(41) }], false],
    [[], false],
  ])("smallDiff %#", (diffs, small) => {
    expect(smallDiff(diffs)).toBe(small);
  });

  it.each([
    ["read", "File contents"],
    ["tree", "Directory listing"],
    ["glob", "Search results"],
    ["execute", "Result"],
    ["constructor", "Result"],
  ])("resultCaption(%s)", (toolKind, caption) => {
    expect(resultCaption(row({ toolKind }))).toBe(caption);
  });

  it("strips run paths", () => {
    expect(stripRunPath("/workspace/runs/r_1/src/a.ts and /workspace/runs/r_2/b")).toBe("src/a.ts and b");
  });
});

describe("captions", () => {
  it("reads compaction figures in compact notation", () => {
    const meta = { contextCompaction: { preTokens: 123_456, postTokens: 12_345, durationMs: 900 } };
    expect(compactionCaption(row({ meta }))).toBe("Compacted 123.5K → 12.3K tokens");
    expect(compactionCaption(row({ meta, status: "in_progress" }))).toBeUndefined();
    expect(compactionSkipped(row({ meta: { contextCompaction: { compacted: false } } }))).toBe(true);
    expect(toolDuration(row({ meta }), false)).toBe(900);
  });

  it.each([
    [{ startedAt: "2026-01-01T00:00:00Z", runningAt: "2026-01-01T00:00:02Z", updatedAt: "2026-01-01T00:00:05Z" }, false, 3000],
    [{ startedAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:05Z" }, false, 5000],
    [{ startedAt: "2026-01-01T00:00:09Z", updatedAt: "2026-01-01T00:00:05Z" }, false, undefined],
    [{ startedAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:05Z" }, true, undefined],
    [{ startedAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:05Z", status: "in_progress" }, false, undefined],
    [{ startedAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:05Z", toolKind: "switch_mode" }, false, undefined],
  ] as const)("toolDuration %#", (fields, running, duration) => {
    expect(toolDuration(row(fields as Partial<ToolRow>), running)).toBe(duration);
  });

  it("reads a proposed plan of a mode switch", () => {
    expect(switchModePlan(row({ toolKind: "switch_mode", input: { proposed_plan: " 1. Go " } }))).toBe("1. Go");
    expect(switchModePlan(row({ toolKind: "edit", input: { plan: "x" } }))).toBeUndefined();
  });

  it("reads question rows with the longest matching option", () => {
    const input = {
      questions: [
        { header: "Scope", question: "Which part?", options: [{ label: "All" }, { label: "All files", description: "every file" }] },
        { question: "  " },
        { question: "Unanswered?" },
      ],
    };
    expect(questionRows(row({ input, output: 'User answered: "Which part?"="All files", done' }))).toEqual([
      { header: "Scope", question: "Which part?", answer: "All files", detail: "every file" },
      { header: "", question: "Unanswered?", answer: "", detail: "" },
    ]);
    expect(questionRows(row({ title: "ask_user", input: { question: "Q?" }, output: " yes " }))).toEqual([
      { header: "", question: "Q?", answer: "yes", detail: "" },
    ]);
  });
});

describe("links of web results", () => {
  it.each([
    ['{"results":[{"url":"https://www.a.com/x","title":"A"},{"link":"http://b.org"}]}', [["A", "https://www.a.com/x", "a.com"], ["b.org", "http://b.org", "b.org"]]],
    ['Links: [{"href":"https://c.io","name":"C"}]', [["C", "https://c.io", "c.io"]]],
    ["Docs (https://d.dev/p)\n- https://e.net\n* https://e.net\nnot a link", [["Docs", "https://d.dev/p", "d.dev"], ["e.net", "https://e.net", "e.net"]]],
    ['{"url":"ftp://x"} {broken', []],
  ])("extractLinks %#", (output, links) => {
    expect(extractLinks(output).map((link) => [link.title, link.url, link.domain])).toEqual(links);
  });

  it("recognises web searches by harness", () => {
    expect(webSearchOf(row({ meta: { claudeCode: { toolName: "WebSearch" } }, input: { query: "vite" }, output: "https://vitejs.dev" }))).toEqual({
      query: "vite",
      results: [{ title: "vitejs.dev", url: "https://vitejs.dev", domain: "vitejs.dev" }],
    });
    expect(webSearchOf(row({ toolKind: "search", title: "Web search: tailwind" }))?.query).toBe("tailwind");
    expect(webSearchOf(row({ toolKind: "fetch", title: 'Search "react 19"' }))?.query).toBe("react 19");
    expect(webSearchOf(row({ toolKind: "search", title: "Find files" }))).toBeUndefined();
  });
});

describe("mode choices and slash commands", () => {
  const claude: AcpClientState = {
    ...initialAcpClientState,
    modeState: {
      currentModeId: "default",
      availableModes: [
        { id: "default", name: "Default" },
        { id: "acceptEdits", name: "Accept edits" },
        { id: "plan", name: "Plan mode" },
        { id: "custom", name: "Custom", description: "Mine" },
      ],
    },
    commands: [
      { name: "plan", description: "" },
      { name: "fast", description: "", action: { kind: "setMode", modeId: "acceptEdits" } },
      { name: "planner", description: "", action: { kind: "setMode", modeId: "plan" } },
      { name: "collab", description: "", action: { kind: "setConfigOption", configId: "collaboration_mode", value: "plan" } },
      { name: "think", description: "", action: { kind: "setConfigOption", configId: "thought_level", value: "high" } },
    ],
  };

  it("offers the console's plan mode first and the harness's labels", () => {
    expect(modeChoices(claude)).toEqual([
      { id: "mzx:plan", label: "Plan", description: "Read-only exploration. The agent proposes a plan and waits for approval before changing anything." },
      { id: "default", label: "Ask first", description: "Always ask before making changes" },
      { id: "acceptEdits", label: "Auto edits", description: "Automatically accept all file edits" },
      { id: "custom", label: "Custom", description: "Mine" },
    ]);
    expect(planModeOf(claude)).toEqual({ available: true, active: false, transport: "native", modeId: "plan" });
    expect(selectedModeId(claude)).toBe("default");
    expect(selectedModeId({ ...claude, modeState: { ...claude.modeState!, currentModeId: "plan" } })).toBe("mzx:plan");
  });

  it("leaves emulated plan mode before switching modes", () => {
    const emulated = { ...initialAcpClientState, planMode: { active: true, emulated: true } };
    expect(planModeOf(emulated)).toEqual({ available: true, active: true, transport: "emulated", modeId: "" });
    expect(resolveModeChoice(emulated, "auto")).toEqual({ kind: "leave_plan_then_mode", modeId: "auto" });
    expect(resolveModeChoice(claude, "auto")).toEqual({ kind: "mode", modeId: "auto" });
    expect(resolveModeChoice(claude, "mzx:plan")).toEqual({ kind: "plan", active: true });
    expect(planModeOf(initialAcpClientState)).toEqual({ available: false, active: false, transport: "emulated", modeId: "" });
  });

  it.each([
    ["/plan", { kind: "plan", active: true }],
    ["  /PLAN  ", { kind: "plan", active: true }],
    ["/fast", { kind: "mode", modeId: "acceptEdits" }],
    ["/planner", { kind: "plan", active: true }],
    ["/collab", { kind: "plan", active: true }],
    ["/think", { kind: "config", configId: "thought_level", value: "high" }],
    ["/plan now", { kind: "prompt" }],
    ["/unknown", { kind: "prompt" }],
    ["plan", { kind: "prompt" }],
  ])("resolveSlashCommand(%j)", (text, resolution) => {
    expect(resolveSlashCommand(claude, text)).toEqual(resolution);
  });
});

describe("plan review outcomes and effort", () => {
  const options = [
    { optionId: "go", name: "Yes, and auto-accept", kind: "allow_always" },
    { optionId: "once", name: "Yes", kind: "allow_once" },
    { optionId: "stay", name: "No, keep planning", kind: "reject_once" },
  ];

  it.each([
    [options, "approve", { outcome: "selected", optionId: "once" }],
    [options, "discard", { outcome: "selected", optionId: "stay" }],
    [options, "request_changes", { outcome: "cancelled" }],
    [[], "approve", undefined],
    [[], "discard", { outcome: "cancelled" }],
    [[{ optionId: "p", name: "Implement it", kind: "" }], "approve", { outcome: "selected", optionId: "p" }],
  ] as const)("planReviewOutcome %#", (offered, decision, outcome) => {
    expect(planReviewOutcome({ options: offered }, decision)).toEqual(outcome);
  });

  it.each([
    [null, true],
    [{ currentModelId: "sonnet", availableModels: [{ modelId: "sonnet", name: "Sonnet" }] }, true],
    [{ currentModelId: "auto", availableModels: [{ modelId: "auto", name: "Auto" }] }, false],
    [{ currentModelId: "x", availableModels: [{ modelId: "x", name: "X", supportsEffort: false }] }, false],
    [{ currentModelId: "gone", availableModels: [] }, false],
  ])("offersEffort with models %j", (modelState, offered) => {
    const effortState = { transport: "config" as const, currentEffortId: "high", availableEfforts: [{ id: "high", name: "High" }] };
    expect(offersEffort({ ...initialAcpClientState, modelState, effortState })).toBe(offered);
    expect(offersEffort({ ...initialAcpClientState, modelState, effortState: { ...effortState, availableEfforts: [] } })).toBe(false);
  });
});
