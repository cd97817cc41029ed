import { describe, expect, it } from "vitest";

import {
  abbreviateTarget,
  argumentToggleText,
  buttonLayout,
  cardOptions,
  escapeChoice,
  normaliseKind,
  optionReply,
  permissionArguments,
  permissionTitle,
  type PermissionSubject,
} from "./permission-model.ts";

const subject = (toolKind: string, input: Record<string, unknown> | null = null, title = ""): PermissionSubject => ({ title, toolKind, input, mcp: false });

describe("permission titles, first rule that matches", () => {
  it.each([
    ["MCP server and tool", subject("execute", { server: "github", tool: "create_issue" }), "Use tool github create_issue?"],
    ["shell kind before a path", subject("bash", { command: "ls", path: "/a" }), "Run shell command?"],
    ["terminal kind", subject("terminal"), "Run shell command?"],
    ["read with a path", subject("read", { file_path: "/a.ts" }), "Read file?"],
    ["read without a path falls through", subject("read", {}, "Read"), "Use tool Read?"],
    ["delete", subject("delete", { path: "/a" }), "Delete file?"],
    ["move", subject("move", { filePath: "/a" }), "Move file?"],
    ["rename", subject("rename", { path: "/a" }), "Move file?"],
    ["write", subject("write", { path: "/a" }), "Write file?"],
    ["edit with content writes", subject("edit", { path: "/a", content: "x" }), "Write file?"],
    ["edit titled Write", subject("edit", { path: "/a" }, "Write a.ts"), "Write file?"],
    ["plain edit", subject("edit", { path: "/a" }), "Edit file?"],
    ["patch", subject("patch", { file_path: "/a" }), "Edit file?"],
    ["edit kind without a path is no file", subject("edit", {}, "tool"), "Use this tool?"],
    ["network", subject("fetch", { url: "https://x" }), "Make network request?"],
    ["web", subject("web_search"), "Make network request?"],
    ["a command in the input", subject("other", { cmd: "make" }), "Run shell command?"],
    ["named by the title", subject("other", {}, "Deploy"), "Use tool Deploy?"],
    ["generic title, named by the input's tool", subject("other", { tool: "Ship" }, "Permission requested"), "Use tool Ship?"],
    ["generic words only", subject("other", { name: "unknown tool" }, "tool"), "Use this tool?"],
  ])("%s", (_case, given, title) => {
    expect(permissionTitle(given)).toBe(title);
  });
});

describe("option kinds and labels", () => {
  it.each([
    ["allow-once", "allow_once"],
    ["allow-always", "allow_always"],
    ["reject-once", "reject_once"],
    ["reject-always", "reject_always"],
    ["_mzx:allow_once", "allow_once"],
    ["_mzx:switch_mode", "switch_mode"],
    ["allow_once", "allow_once"],
    ["custom", "custom"],
  ])("%s reads as %s", (given, kind) => {
    expect(normaliseKind(given)).toBe(kind);
  });

  it("names a nameless option by its id", () => {
    expect(cardOptions([{ optionId: "opt-7", name: "", kind: "allow_once" }])[0]!.label).toBe("opt-7");
  });
});

const OPTIONS = cardOptions([
  { optionId: "a1", name: "Allow", kind: "allow_once" },
  { optionId: "a2", name: "Always allow", kind: "allow_always" },
  { optionId: "r1", name: "Deny", kind: "reject_once" },
  { optionId: "x", name: "Switch to plan", kind: "_mzx:switch" },
]);

describe("answer buttons", () => {
  it("puts other and reject kinds outside, allow-once first, further allows in the split menu", () => {
    const layout = buttonLayout(OPTIONS, false);
    expect(layout.secondary.map((option) => option.optionId)).toEqual(["r1", "x"]);
    expect(layout.plainDeny).toBe(false);
    expect(layout.primary?.optionId).toBe("a1");
    expect(layout.more.map((option) => option.optionId)).toEqual(["a2"]);
  });

  it("never offers always-allow under forcePrompt", () => {
    const layout = buttonLayout(OPTIONS, true);
    const all = [...layout.secondary, ...(layout.primary ? [layout.primary] : []), ...layout.more];
    expect(all.map((option) => option.kind)).not.toContain("allow_always");
    expect(layout.more).toEqual([]);
  });

  it("adds a plain Deny without reject options, and offers bare Deny and Allow without any", () => {
    const allowOnly = cardOptions([{ optionId: "a2", name: "", kind: "allow_always" }]);
    expect(buttonLayout(allowOnly, false)).toMatchObject({ plainDeny: true, primary: { optionId: "a2" } });
    expect(buttonLayout([], false).bare).toBe(true);
  });

  it("lets Escape pick reject-once, else reject-always, else cancel", () => {
    expect(escapeChoice(OPTIONS)).toMatchObject({ optionId: "r1" });
    expect(escapeChoice(cardOptions([{ optionId: "r2", name: "", kind: "reject_always" }]))).toMatchObject({ optionId: "r2" });
    expect(escapeChoice(cardOptions([{ optionId: "a1", name: "", kind: "allow_once" }]))).toBe("cancel");
  });
});

describe("what is sent", () => {
  const current = [{ optionId: "a1", name: "Allow", kind: "allow_once" }];
  it.each([
    ["one of the agent's options", "a1", { ok: true, optionId: "a1" }],
    ["an option that vanished", "a2", { ok: false, error: "This permission option is no longer available." }],
    ["no option at all", "", { ok: false, error: "Choose one of the permission options supplied by the agent." }],
  ])("%s", (_case, id, reply) => {
    expect(optionReply(id, current)).toEqual(reply);
  });
});

describe("content", () => {
  it("keeps the first 6 and last 4 lines of a long target", () => {
    const lines = Array.from({ length: 14 }, (_, index) => `line ${index + 1}`).join("\n");
    expect(abbreviateTarget(lines).split("\n")).toEqual(["line 1", "line 2", "line 3", "line 4", "line 5", "line 6", "…", "line 11", "line 12", "line 13", "line 14"]);
  });

  it("lists MCP arguments, folding long and multi-line values behind a toggle", () => {
    const args = permissionArguments(
      { title: "", toolKind: "other", input: { server: "s", tool: "t", arguments: { query: "x".repeat(121), body: "a\nb\nc", empty: null, count: 2 } }, mcp: true },
      "Use tool s t?",
    )!;
    expect(args.map((argument) => [argument.name, argument.multiline])).toEqual([
      ["query", true],
      ["body", true],
      ["empty", false],
      ["count", false],
    ]);
    expect(args[2]!.value).toBe("(empty)");
    expect(argumentToggleText(args[0]!, false)).toBe("Show all of query (121 characters)");
    expect(argumentToggleText(args[1]!, false)).toBe("Show all of body (3 lines)");
    expect(argumentToggleText(args[1]!, true)).toBe("Hide body");
  });

  it("shows no arguments for a file edit", () => {
    expect(permissionArguments(subject("edit", { path: "/a" }), "Edit file?")).toBeUndefined();
  });
});
