// Safe parsing of unified patches: a result value instead of a throw, with one message per reason.
import { parsePatchFiles, type FileDiffMetadata, type ParsedPatch } from "@pierre/diffs";

import { textCacheKey } from "./fnv1a.ts";

export type PatchFallbackReason = "empty-patch" | "no-files" | "parse-error";

export interface PatchFallback {
  readonly message: string;
  readonly reason: PatchFallbackReason;
  readonly rawPatch: string;
}

export interface PatchParseResult {
  readonly ok: boolean;
  readonly files: readonly FileDiffMetadata[];
  readonly patches: readonly ParsedPatch[];
  readonly fallback: PatchFallback | null;
}

export const PatchMessages = Object.freeze({
  empty: "The patch is empty.",
  noFiles: "The patch did not contain a renderable file diff.",
  parseError: "Unable to parse patch",
});

function failed(reason: PatchFallbackReason, message: string, rawPatch: string, patches: readonly ParsedPatch[] = []): PatchParseResult {
  return { ok: false, files: [], patches, fallback: { message, reason, rawPatch } };
}

export function parsePatch(patch: string, cacheName = "patch"): PatchParseResult {
  if (patch.trim() === "") return failed("empty-patch", PatchMessages.empty, patch);
  let patches: ParsedPatch[];
  try {
    patches = parsePatchFiles(patch, { cacheKeyPrefix: textCacheKey(cacheName, patch), throwOnError: true });
  } catch (error) {
    const message = error instanceof Error && error.message.trim() !== "" ? error.message : PatchMessages.parseError;
    return failed("parse-error", message, patch);
  }
  const files = patches.flatMap((parsed) => parsed.files);
  if (files.length === 0) return failed("no-files", PatchMessages.noFiles, patch, patches);
  return { ok: true, files, patches, fallback: null };
}

export const PatchParser = Object.freeze({ parse: parsePatch });
