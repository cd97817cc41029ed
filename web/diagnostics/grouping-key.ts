import type { StackFrame } from "./stack-frames.ts";

/** Events that share this key count as one error for rate limits and grouping. */
export function groupingKey(type: string, message: string, frames: readonly StackFrame[], fingerprint: string): string {
  if (fingerprint) return `fp:${fingerprint}`;
  const shape = message.replace(/\d+/g, "#").slice(0, 120);
  const frame = frames.find((candidate) => candidate.inApp) ?? frames[0];
  const place = frame ? `${frame.function}@${frame.file}` : "";
  return `${type}|${shape}|${place}`;
}
