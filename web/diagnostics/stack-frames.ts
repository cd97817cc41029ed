// Parsing both stack grammars: V8's "at" form and the "name@location" form of JavaScriptCore
// and Gecko.

import { ClientLimits, DiagnosticsLimits } from "./diagnostics-limits.ts";
import { scrubStackFile, scrubText } from "./secret-scrubber.ts";
import { clipText } from "./text-helpers.ts";

export interface StackFrame {
  function: string;
  file: string;
  line: number;
  column: number;
  inApp: boolean;
}

const AT_FORM_LINE = /^\s*at\s/;
const AT_FORM = /^\s*at (?:(.+?) \()?(.+?)(?::(\d+))?(?::(\d+))?\)?\s*$/;
const EVAL_LOCATION = /^eval at [^(]*\((.*?)(?::(\d+))?(?::(\d+))?\)/;
const AT_SIGN_FORM = /^\s*([^@\s][^@]*)?@(.+?)(?::(\d+))?(?::(\d+))?\s*$/;
const EVAL_TAIL = / line \d+ > (?:eval|Function).*$/;

const NOT_A_LOCATION = new Set(["native", "<anonymous>", "[native code]", "anonymous", "unknown location"]);

// No real frame line is this long; longer lines are skipped so a huge message that happens to
// look like a frame cannot make the patterns above backtrack over it.
const MAX_FRAME_LINE = 2048;

const NOT_IN_APP = [
  /(?:^|[/\\])node_modules[/\\]/,
  /^(?:node|internal|bun|deno):/,
  /^(?:chrome|moz|safari|webkit-masked-url)(?:-extension)?:\/\//,
  /^(?:extensions|resource):\/\//,
  /(?:^|\/)webpack\/runtime\//,
  /InternalBytecode\.js$/,
  /(?:^|\/)(?:framework|main|main-app|polyfills|webpack|react-refresh)(?:-[0-9a-f]{8,})?\.js$/,
];

/** Whether a location belongs to the application rather than the runtime or a library. */
export function isInAppLocation(location: string): boolean {
  if (!location || NOT_A_LOCATION.has(location)) return false;
  return !NOT_IN_APP.some((pattern) => pattern.test(location));
}

function hasPathCharacter(location: string): boolean {
  return location.includes("/") || location.includes(".") || location.includes(":");
}

interface RawFrame {
  name: string;
  location: string;
  line: string | undefined;
  column: string | undefined;
}

function readAtFormLine(line: string): RawFrame | null {
  const match = AT_FORM.exec(line);
  if (!match) return null;
  let location = match[2]!.replace(/^address at /, "");
  let lineNumber = match[3];
  let column = match[4];
  const evalMatch = EVAL_LOCATION.exec(location);
  if (evalMatch) {
    location = evalMatch[1] ?? "";
    lineNumber = evalMatch[2];
    column = evalMatch[3];
  }
  if (!location || NOT_A_LOCATION.has(location)) return null;
  if (lineNumber === undefined && !hasPathCharacter(location)) return null;
  return { name: match[1] ?? "", location, line: lineNumber, column };
}

function readAtSignLine(line: string): RawFrame | null {
  const match = AT_SIGN_FORM.exec(line);
  if (!match) return null;
  const location = match[2]!.replace(EVAL_TAIL, "");
  if (!location || NOT_A_LOCATION.has(location) || !hasPathCharacter(location)) return null;
  return { name: match[1] ?? "", location, line: match[3], column: match[4] };
}

const ANONYMOUS_NAMES = new Set(["<anonymous>", "anonymous", "global code"]);

export function cleanFunctionName(name: string): string {
  const cleaned = name
    .trim()
    .replace(/^(?:async|new) /, "")
    .replace(/\s+\[as [^\]]+\]$/, "")
    .replace(/(?:\/<)+$/, "");
  if (ANONYMOUS_NAMES.has(cleaned)) return "";
  return scrubText(clipText(cleaned, ClientLimits.typeChars));
}

function toFrame(raw: RawFrame): StackFrame {
  const file = scrubStackFile(raw.location);
  return {
    function: cleanFunctionName(raw.name),
    file,
    line: raw.line === undefined ? 0 : Number(raw.line),
    column: raw.column === undefined ? 0 : Number(raw.column),
    inApp: isInAppLocation(raw.location) && isInAppLocation(file),
  };
}

/** The frames of a stack text, at most 100, in stack order. */
export function parseStackFrames(stack: string): StackFrame[] {
  if (!stack) return [];
  const lines = stack.split("\n");
  const atForm = lines.some((line) => AT_FORM_LINE.test(line));
  const frames: StackFrame[] = [];
  for (const line of lines) {
    if (frames.length >= DiagnosticsLimits.frames) break;
    if (line.length > MAX_FRAME_LINE) continue;
    if (atForm && !AT_FORM_LINE.test(line)) continue;
    const raw = atForm ? readAtFormLine(line) : readAtSignLine(line);
    if (raw) frames.push(toFrame(raw));
  }
  return frames;
}
