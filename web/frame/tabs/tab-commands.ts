// The tab commands: their keys, the text of a key spec, the repeat guard, the new-tab rule and
// what tells a run is gone or finished.

import type { KeySpec } from "../../ui/index.ts";
import type { RunModel } from "../../api/models/page-records.ts";
import { activeTab, currentPlace, type TabState } from "./tab-model.ts";
import type { ComposerExtras } from "./tab-place.ts";

export type TabCommand =
  | "new"
  | "close"
  | "reopen"
  | "next"
  | "previous"
  | `select-${1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9}`;

export interface TabShortcut {
  readonly command: TabCommand;
  readonly spec: KeySpec;
}

const typing = { allowWhileTyping: true } as const;
const digits = [1, 2, 3, 4, 5, 6, 7, 8, 9] as const;

/** Every tab key; each works while typing in a text field. */
export const TAB_SHORTCUTS: readonly TabShortcut[] = [
  { command: "new", spec: { code: "KeyT", mod: true, ...typing } },
  { command: "close", spec: { code: "KeyW", mod: true, ...typing } },
  { command: "reopen", spec: { code: "KeyT", mod: true, shift: true, ...typing } },
  { command: "next", spec: { code: "Tab", ctrl: true, ...typing } },
  { command: "previous", spec: { code: "Tab", ctrl: true, shift: true, ...typing } },
  ...digits.map((n) => ({ command: `select-${n}` as const, spec: { code: `Digit${n}`, mod: true, ...typing } })),
];

export function tabShortcut(command: TabCommand): KeySpec {
  const found = TAB_SHORTCUTS.find((shortcut) => shortcut.command === command);
  if (!found) throw new Error(`no key for the tab command ${command}`);
  return found.spec;
}

const KEY_NAMES: Readonly<Record<string, string>> = {
  Backquote: "`",
  Escape: "esc",
  Comma: ",",
  Period: ".",
  Slash: "/",
  Backslash: "\\",
  BracketLeft: "[",
  BracketRight: "]",
};

function keyName(code: string): string {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1]!.toLowerCase();
  const digit = /^Digit(\d)$/.exec(code);
  if (digit) return digit[1]!;
  return KEY_NAMES[code] ?? code.toLowerCase();
}

/** A key spec in the hotkey grammar: "mod+shift+t", "ctrl+tab". */
export function shortcutText(spec: KeySpec): string {
  const modifiers = (["ctrl", "mod", "alt", "shift"] as const).filter((modifier) => spec[modifier]);
  return [...modifiers, keyName(spec.code)].join("+");
}

export const COMMAND_REPEAT_MS = 150;

/**
 * Answers whether a command should run: the same command within 150 ms of its last run is a
 * repeat (one key press can arrive both as a key event and as the menu's window event).
 */
export function createCommandGate(now: () => number = () => performance.now()): (command: string) => boolean {
  const lastRun = new Map<string, number>();
  return (command) => {
    const at = now();
    const last = lastRun.get(command);
    if (last !== undefined && at - last < COMMAND_REPEAT_MS) return false;
    lastRun.set(command, at);
    return true;
  };
}

/** The project commands fall back to: the active tab's, else the first of the list. */
export function currentProjectId(state: TabState, projects: readonly { readonly id: string }[] | undefined): string | undefined {
  const active = activeTab(state);
  return (active && currentPlace(active)?.projectId) || projects?.[0]?.id;
}

export interface NewTabTarget {
  readonly projectId: string;
  readonly extras: ComposerExtras;
}

/** What a new tab shows: beside the active session's sandbox when its run is known, else a plain composer. */
export function newTabTarget(
  state: TabState,
  runOf: (sessionId: string) => Pick<RunModel, "sandboxId" | "agentDefinitionId"> | undefined,
  currentProject: string | undefined,
): NewTabTarget | null {
  const active = activeTab(state);
  const place = active ? currentPlace(active) : null;
  if (!place) return currentProject ? { projectId: currentProject, extras: {} } : null;
  if (place.kind === "session") {
    const run = runOf(place.sessionId);
    if (run?.sandboxId) {
      return {
        projectId: place.projectId,
        extras: { sandboxId: run.sandboxId, ...(run.agentDefinitionId ? { agentId: run.agentDefinitionId } : {}) },
      };
    }
  }
  return { projectId: place.projectId, extras: {} };
}

const TERMINAL_STATUSES = new Set(["cancelled", "succeeded", "failed"]);

export function isTerminalRunStatus(status: string | undefined): boolean {
  return status !== undefined && TERMINAL_STATUSES.has(status);
}

const NOT_FOUND_WORDS = /\b(?:not found|not_found)\b/i;

/** A failure that says the run does not exist (as opposed to one that may pass). */
export function isNotFoundFailure(failure: unknown): boolean {
  if (typeof failure !== "object" || failure === null) return false;
  const { code, message } = failure as { code?: unknown; message?: unknown };
  if (code === 5 || code === "not_found") return true;
  return typeof message === "string" && NOT_FOUND_WORDS.test(message);
}
