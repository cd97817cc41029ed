import { describe, expect, it } from "vitest";

import { EMPTY_TAB_STATE, open, type TabState } from "./tab-model.ts";
import {
  createCommandGate,
  currentProjectId,
  isNotFoundFailure,
  newTabTarget,
  shortcutText,
  TAB_SHORTCUTS,
} from "./tab-commands.ts";

describe("shortcutText", () => {
  it.each([
    [{ code: "KeyT", mod: true }, "mod+t"],
    [{ code: "KeyT", mod: true, shift: true }, "mod+shift+t"],
    [{ code: "Tab", ctrl: true, shift: true }, "ctrl+shift+tab"],
    [{ code: "KeyB", alt: true, mod: true, ctrl: true, shift: true }, "ctrl+mod+alt+shift+b"],
    [{ code: "Digit9", mod: true }, "mod+9"],
    [{ code: "Backquote", ctrl: true }, "ctrl+`"],
    [{ code: "Escape" }, "esc"],
    [{ code: "Comma", mod: true }, "mod+,"],
    [{ code: "Period" }, "."],
    [{ code: "Slash", shift: true }, "shift+/"],
    [{ code: "Backslash" }, "\\"],
    [{ code: "BracketLeft" }, "["],
    [{ code: "BracketRight" }, "]"],
    [{ code: "ArrowUp" }, "arrowup"],
    [{ code: "Enter", shift: true }, "shift+enter"],
  ])("%o → %s", (spec, text) => {
    expect(shortcutText(spec)).toBe(text);
  });

  it("gives the tab keys as the key table names them", () => {
    expect(TAB_SHORTCUTS.map((shortcut) => `${shortcut.command} ${shortcutText(shortcut.spec)}`)).toEqual([
      "new mod+t",
      "close mod+w",
      "reopen mod+shift+t",
      "next ctrl+tab",
      "previous ctrl+shift+tab",
      ...[1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => `select-${n} mod+${n}`),
    ]);
    expect(TAB_SHORTCUTS.every((shortcut) => shortcut.spec.allowWhileTyping)).toBe(true);
  });
});

describe("createCommandGate", () => {
  it("runs a command once within 150 ms, each command on its own clock", () => {
    let now = 1_000;
    const gate = createCommandGate(() => now);
    const runs: string[] = [];
    const press = (command: string) => gate(command) && runs.push(`${command}@${now}`);
    press("new");
    now = 1_149;
    press("new");
    press("close");
    now = 1_150;
    press("new");
    now = 1_200;
    press("close");
    now = 1_299;
    press("close");
    expect(runs).toEqual(["new@1000", "close@1149", "new@1150", "close@1299"]);
  });
});

describe("newTabTarget", () => {
  const withActive = (url: string): TabState => open(EMPTY_TAB_STATE, url, {}, () => "t1");
  const runs: Record<string, { sandboxId: string; agentDefinitionId: string }> = {
    r1: { sandboxId: "sb1", agentDefinitionId: "ag1" },
    r2: { sandboxId: "sb2", agentDefinitionId: "" },
    r3: { sandboxId: "", agentDefinitionId: "ag3" },
  };
  const runOf = (id: string) => runs[id];

  it.each([
    { name: "no tab, a current project", state: EMPTY_TAB_STATE, project: "p9", target: { projectId: "p9", extras: {} } },
    { name: "no tab, no project", state: EMPTY_TAB_STATE, project: undefined, target: null },
    { name: "a composer", state: withActive("/projects/p1?sandbox=x"), project: "p9", target: { projectId: "p1", extras: {} } },
    {
      name: "a session whose run has a sandbox and agent",
      state: withActive("/projects/p1/runs/r1"),
      project: "p9",
      target: { projectId: "p1", extras: { sandboxId: "sb1", agentId: "ag1" } },
    },
    {
      name: "a session whose run has no agent",
      state: withActive("/projects/p1/runs/r2"),
      project: undefined,
      target: { projectId: "p1", extras: { sandboxId: "sb2" } },
    },
    { name: "a session without a sandbox", state: withActive("/projects/p1/runs/r3"), project: undefined, target: { projectId: "p1", extras: {} } },
    { name: "a session not in the cache", state: withActive("/projects/p1/runs/r4"), project: undefined, target: { projectId: "p1", extras: {} } },
  ])("$name", ({ state, project, target }) => {
    expect(newTabTarget(state, runOf, project)).toEqual(target);
  });

  it("takes the current project from the active tab, else the first project", () => {
    expect(currentProjectId(withActive("/projects/p1/runs/r1"), [{ id: "p7" }])).toBe("p1");
    expect(currentProjectId(EMPTY_TAB_STATE, [{ id: "p7" }, { id: "p8" }])).toBe("p7");
    expect(currentProjectId(EMPTY_TAB_STATE, undefined)).toBeUndefined();
  });
});

describe("isNotFoundFailure", () => {
  it.each([
    [{ code: 5, message: "gone" }, true],
    [{ code: "not_found" }, true],
    [new Error("[not_found] run r1"), true],
    [new Error("Run Not Found"), true],
    [new Error("the run was NOT_FOUND."), true],
    [{ code: 14, message: "unavailable" }, false],
    [new Error("notfound"), false],
    [new Error("not foundation"), false],
    ["not found", false],
    [null, false],
  ])("%o → %s", (failure, expected) => {
    expect(isNotFoundFailure(failure)).toBe(expected);
  });
});
