// Turning any thrown value into a type, a message and a raw stack. Nothing here may throw:
// getters, proxies and odd prototypes are read through guarded accessors.

import { ClientLimits, DiagnosticsLimits } from "./diagnostics-limits.ts";
import { scrubText } from "./secret-scrubber.ts";
import { clipText } from "./text-helpers.ts";

export interface NormalisedError {
  type: string;
  message: string;
  /** The value's own stack, from which frames are parsed. */
  stack: string;
  /** The value's own text and its causes, joined by blank lines. */
  rawStack: string;
}

function read(value: object, key: string): unknown {
  try {
    return (value as Record<string, unknown>)[key];
  } catch {
    return undefined;
  }
}

function nonEmptyString(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

interface ErrorLike {
  name: unknown;
  message: unknown;
  stack: unknown;
  cause: unknown;
}

function asErrorLike(value: unknown): ErrorLike | null {
  if (typeof value !== "object" || value === null) return null;
  let isError = false;
  try {
    isError = value instanceof Error;
  } catch {
    isError = false;
  }
  const name = read(value, "name");
  const message = read(value, "message");
  if (!isError && !(typeof name === "string" && typeof message === "string")) return null;
  return { name, message, stack: read(value, "stack"), cause: read(value, "cause") };
}

function errorType(error: ErrorLike): string {
  return nonEmptyString(error.name) ?? "Error";
}

function ownText(error: ErrorLike): string {
  const stack = nonEmptyString(error.stack);
  if (stack) return stack;
  const message = typeof error.message === "string" ? error.message : "";
  return message ? `${errorType(error)}: ${message}` : errorType(error);
}

function typeName(value: unknown): string {
  if (value === null) return "null";
  return typeof value;
}

function safeString(value: unknown): string {
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

/** The name of a value's constructor, "Object" when it has none or it cannot be read. */
export function constructorName(value: object): string {
  try {
    const name = (Object.getPrototypeOf(value) as { constructor?: { name?: unknown } } | null)?.constructor?.name;
    return nonEmptyString(name) ?? "Object";
  } catch {
    return "Object";
  }
}

function ownKeys(value: object): string[] {
  try {
    return Object.keys(value).slice(0, 10);
  } catch {
    return [];
  }
}

function rawStackOf(error: ErrorLike, value: object): string {
  const texts = [ownText(error)];
  const seen = new Set<unknown>([value]);
  let cause = error.cause;
  while (cause !== null && cause !== undefined && !seen.has(cause) && texts.length <= ClientLimits.causeDepth) {
    seen.add(cause);
    const causeError = asErrorLike(cause);
    if (!causeError) {
      texts.push(`Caused by: ${typeof cause === "string" ? cause : typeName(cause)}`);
      break;
    }
    texts.push(`Caused by: ${ownText(causeError)}`);
    cause = causeError.cause;
  }
  return texts.join("\n\n");
}

function describe(value: unknown): Omit<NormalisedError, "type" | "message"> & { type: string; message: string } {
  const error = asErrorLike(value);
  if (error) {
    return {
      type: errorType(error),
      message: typeof error.message === "string" ? error.message : "",
      stack: nonEmptyString(error.stack) ?? "",
      rawStack: rawStackOf(error, value as object),
    };
  }
  if (typeof value === "string") return { type: "Error", message: value, stack: "", rawStack: "" };
  if (typeof value === "object" && value !== null) {
    const message = read(value, "message");
    if (typeof message === "string") return { type: "Error", message, stack: "", rawStack: "" };
    const keys = ownKeys(value);
    const withKeys = keys.length > 0 ? ` with keys: ${keys.join(", ")}` : "";
    return { type: "Error", message: `Non-error ${constructorName(value)} thrown${withKeys}`, stack: "", rawStack: "" };
  }
  return { type: "Error", message: `Non-error ${typeName(value)} thrown: ${safeString(value)}`, stack: "", rawStack: "" };
}

/** Any thrown value as an error's type, message and stacks; type and message scrubbed and clipped. */
export function normaliseThrownValue(value: unknown): NormalisedError {
  const described = describe(value);
  return {
    type: clipText(scrubText(described.type), ClientLimits.typeChars),
    message: clipText(scrubText(described.message), DiagnosticsLimits.messageChars),
    stack: described.stack,
    rawStack: described.rawStack,
  };
}
