// Forming and cutting the one line that a console call becomes in the native log.

export const CONSOLE_LINE_CAP = 2_000;

function describeError(error: Error): string {
  const stack = typeof error.stack === "string" ? error.stack : "";
  if (stack.includes(error.message)) return stack;
  return `${error.name}: ${error.message}\n${stack}`.trimEnd();
}

function describeArgument(value: unknown, position: number): string {
  if (typeof value === "string") return position === 0 ? value : "[string]";
  if (value instanceof Error) return describeError(value);
  switch (typeof value) {
    case "number":
    case "boolean":
    case "bigint":
    case "undefined":
      return String(value);
    case "function":
      return "[function]";
    case "symbol":
      return "[symbol]";
  }
  if (value === null) return "null";
  return `[${Object.prototype.toString.call(value).slice("[object ".length, -1)}]`;
}

/** Only a leading string is kept as written; later strings may carry data and are hidden. */
export function formatConsoleLine(args: readonly unknown[]): string {
  return args.map(describeArgument).join(" ");
}

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLowSurrogate = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

/**
 * Cuts a line to its first 2,000 UTF-16 code units and says how many were removed. A cut that
 * would split a surrogate pair keeps one unit less, and a lone surrogate becomes U+FFFD: the log
 * takes no half characters.
 */
export function cutConsoleLine(line: string): string {
  if (line.length <= CONSOLE_LINE_CAP) return wellFormed(line);
  let end = CONSOLE_LINE_CAP;
  if (isHighSurrogate(line.charCodeAt(end - 1)) && isLowSurrogate(line.charCodeAt(end))) end -= 1;
  return `${wellFormed(line.slice(0, end))}… [${line.length - end} more characters]`;
}

// A lone surrogate is no character: the shell refuses text that holds one, which would lose the line.
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

function wellFormed(text: string): string {
  return text.replace(LONE_SURROGATE, "\uFFFD");
}
