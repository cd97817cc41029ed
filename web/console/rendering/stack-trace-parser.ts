// A JavaScript stack trace read into its error line and frames.

export interface StackFrame {
  readonly raw: string;
  readonly functionName?: string;
  readonly file?: string;
  readonly line?: number;
  readonly column?: number;
  readonly internal: boolean;
}

export interface ParsedStackTrace {
  readonly type?: string;
  readonly message: string;
  readonly frames: readonly StackFrame[];
}

const ERROR_LINE = /^((?:[A-Za-z_$][\w$]*)?Error): ?(.*)$/;
const WITH_FUNCTION = /^at (.+?) \((.+):(\d+):(\d+)\)$/;
const BARE_LOCATION = /^at (.+):(\d+):(\d+)$/;

const isInternal = (file: string) => file.includes("node_modules") || file.includes("internal/") || file.startsWith("node:");

function frameOf(raw: string): StackFrame {
  const withFunction = WITH_FUNCTION.exec(raw);
  if (withFunction) {
    const [, functionName, file, line, column] = withFunction;
    return { raw, functionName, file, line: Number(line), column: Number(column), internal: isInternal(file!) };
  }
  const bare = BARE_LOCATION.exec(raw);
  if (bare) {
    const [, file, line, column] = bare;
    return { raw, file, line: Number(line), column: Number(column), internal: isInternal(file!) };
  }
  return { raw, internal: false };
}

export function parseStackTrace(text: string): ParsedStackTrace {
  const lines = text.split("\n").map((line) => line.trim()).filter(Boolean);
  const [first = "", ...rest] = lines;
  const error = ERROR_LINE.exec(first);
  const frames = rest.filter((line) => line.startsWith("at ")).map(frameOf);
  return error ? { type: error[1], message: error[2]!, frames } : { message: first, frames };
}

export function frameText(frame: StackFrame): string {
  if (frame.file === undefined) return frame.raw;
  const location = `${frame.file}:${frame.line}:${frame.column}`;
  return frame.functionName ? `at ${frame.functionName} (${location})` : `at ${location}`;
}
