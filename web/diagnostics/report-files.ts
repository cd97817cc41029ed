// Files attached to a problem report: cleaned names, allowed types and positions, sanitised
// logs, and the size and digest of the bytes that will be uploaded.

import { ReportAttachmentKind } from "../api/gen/mirtolex/diagnostics/v1/diagnostics_pb.ts";
import { DiagnosticsLimits } from "./diagnostics-limits.ts";
import { scrubText } from "./secret-scrubber.ts";
import { type Sha256, sha256Hex } from "./sha256.ts";
import { clipText, tailFromLineStart } from "./text-helpers.ts";

/** A file or prepared image given to a report. */
export interface ProblemFile {
  name: string;
  mimeType: string;
  bytes: Uint8Array | Blob;
}

export interface PreparedAttachment {
  kind: ReportAttachmentKind;
  source: ProblemFile;
  name: string;
  mimeType: string;
  size: number;
  sha256: string;
  bytes: Uint8Array;
}

export const IMAGE_TYPES: readonly string[] = ["image/png", "image/jpeg", "image/webp"];
const LOG_TYPES: readonly string[] = ["text/plain"];
const NAME_CHARS = 200;

export function cleanFileName(name: unknown): string {
  const cleaned = scrubText(String(name ?? "").replace(/[/\\]+/g, "_")).trim();
  return clipText(cleaned || "attachment", NAME_CHARS);
}

async function readBytes(bytes: Uint8Array | Blob): Promise<Uint8Array> {
  return bytes instanceof Uint8Array ? bytes : new Uint8Array(await bytes.arrayBuffer());
}

/**
 * The log's last 4 MiB from a line start, scrubbed as one text so that secrets spanning lines
 * (a private-key block) go whole, then cut again to the limit.
 */
export function sanitiseLog(bytes: Uint8Array): Uint8Array {
  const limit = DiagnosticsLimits.attachmentBytes;
  const text = new TextDecoder("utf-8", { fatal: false }).decode(tailFromLineStart(bytes, limit));
  return tailFromLineStart(new TextEncoder().encode(scrubText(text)), limit);
}

export interface PreparedFiles {
  prepared: PreparedAttachment[];
  unattached: string[];
}

interface KindRules {
  kind: ReportAttachmentKind;
  max: number;
  types: readonly string[];
}

const IMAGE_RULES: KindRules = { kind: ReportAttachmentKind.IMAGE, max: DiagnosticsLimits.images, types: IMAGE_TYPES };
const LOG_RULES: KindRules = { kind: ReportAttachmentKind.LOG, max: DiagnosticsLimits.logFiles, types: LOG_TYPES };

async function prepareOne(file: ProblemFile, position: number, rules: KindRules, digest?: Sha256) {
  if (position >= rules.max || !rules.types.includes(file.mimeType)) return null;
  let bytes = await readBytes(file.bytes);
  if (bytes.length === 0) return null;
  if (rules.kind === ReportAttachmentKind.IMAGE && bytes.length > DiagnosticsLimits.attachmentBytes) return null;
  if (rules.kind === ReportAttachmentKind.LOG) {
    bytes = sanitiseLog(bytes);
    if (bytes.length === 0) return null;
  }
  return { bytes, sha256: await sha256Hex(bytes, digest) };
}

async function prepareKind(files: readonly ProblemFile[], rules: KindRules, into: PreparedFiles, digest?: Sha256) {
  for (const [position, file] of files.entries()) {
    const name = cleanFileName(file?.name);
    const ready = await prepareOne(file, position, rules, digest).catch(() => null);
    if (!ready) {
      into.unattached.push(name);
      continue;
    }
    into.prepared.push({
      kind: rules.kind,
      source: file,
      name,
      mimeType: file.mimeType,
      size: ready.bytes.length,
      sha256: ready.sha256,
      bytes: ready.bytes,
    });
  }
}

/** Images first, then logs; every file turned away is named in `unattached`. */
export async function prepareReportFiles(
  images: readonly ProblemFile[],
  logFiles: readonly ProblemFile[],
  digest?: Sha256,
): Promise<PreparedFiles> {
  const result: PreparedFiles = { prepared: [], unattached: [] };
  await prepareKind(images, IMAGE_RULES, result, digest);
  await prepareKind(logFiles, LOG_RULES, result, digest);
  return result;
}
