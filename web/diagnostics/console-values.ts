// The short text a console call becomes in log lines and breadcrumbs. Values are never
// serialised: objects give their constructor's name, later strings are not copied at all.

import { constructorName } from "./thrown-value.ts";

const PIECE_CHARS = 500;

function describeError(error: Error): string {
  try {
    return `${String(error.name)}: ${String(error.message)}`;
  } catch {
    return "[Error]";
  }
}

function piece(value: unknown, position: number): string {
  switch (typeof value) {
    case "string":
      return position === 0 ? value : "[string]";
    case "number":
    case "boolean":
    case "bigint":
    case "undefined":
      return String(value);
    case "symbol":
      return "[symbol]";
    case "function":
      return "[function]";
  }
  if (value === null) return "null";
  let isError = false;
  let isArray = false;
  try {
    isError = value instanceof Error;
    isArray = Array.isArray(value);
  } catch {
    return "[Object]";
  }
  if (isError) return describeError(value as Error);
  if (isArray) return `[Array(${(value as unknown[]).length})]`;
  return `[${constructorName(value as object)}]`;
}

export function consoleText(args: readonly unknown[]): string {
  return args.map((value, position) => piece(value, position).slice(0, PIECE_CHARS)).join(" ");
}
