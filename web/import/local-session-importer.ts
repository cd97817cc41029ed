// Moves one local session into the cloud: compress, upload as an attachment of the project,
// then start a private Claude Code run that continues it.

import type { AttachmentUpload, CreateRunArgs, DashboardApiClient, ProjectRef } from "../api/facade/dashboard-api-client.ts";
import type { AttachmentModel, RunModel } from "../api/models/page-records.ts";
import type { CommandInvoker } from "../api/transport/command-invoker.ts";
import { ShellUpload, type ShellUploadRequest } from "../attachments/shell-upload.ts";
import { startBranch, type ImportPhase, type LinkedRepository, type LocalSession } from "./import-rows.ts";

export const NOT_READY = "The session could not be uploaded: the control plane could not read its transcript.";
const MISSING_SOURCE = "create_from source not found";

export type ImporterBackend = Pick<DashboardApiClient, "createAttachmentUpload" | "completeAttachmentUpload" | "createRun">;

export interface ImporterEnvironment {
  readonly invoke: CommandInvoker;
  readonly upload?: (request: ShellUploadRequest) => Promise<void>;
  readonly digest?: (bytes: Uint8Array<ArrayBuffer>) => Promise<ArrayBuffer>;
  readonly randomUUID?: () => string;
}

export interface ImportRequest {
  readonly backend: ImporterBackend;
  readonly session: LocalSession;
  readonly project: ProjectRef;
  readonly agentId: string;
  readonly repository: LinkedRepository | null;
  readonly onPhase: (phase: ImportPhase) => void;
}

export interface ImportResult {
  readonly run: RunModel;
  /** The branch that had to be dropped because GitHub does not have it. */
  readonly missingBranch: string | null;
}

export function hexDigest(digest: ArrayBuffer): string {
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

function asBytes(answer: unknown): Uint8Array<ArrayBuffer> {
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (answer instanceof Uint8Array) return new Uint8Array(answer);
  throw new Error("The shell answered no transcript bytes.");
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function LocalSessionImporter(request: ImportRequest, environment: ImporterEnvironment): Promise<ImportResult> {
  const { backend, session, project, agentId, repository, onPhase } = request;
  const upload = environment.upload ?? ((target: ShellUploadRequest) => ShellUpload(target));
  const digest = environment.digest ?? ((bytes: Uint8Array<ArrayBuffer>) => crypto.subtle.digest("SHA-256", bytes));
  const randomUUID = environment.randomUUID ?? (() => crypto.randomUUID());

  onPhase("reading");
  const bytes = asBytes(await environment.invoke("local_session_compress", { sessionId: session.id }));

  onPhase("uploading");
  const sha256 = hexDigest(await digest(bytes));
  const target: AttachmentUpload = await backend.createAttachmentUpload({
    project,
    name: `${session.id}.jsonl.gz`,
    mimeType: "application/gzip",
    sizeBytes: bytes.byteLength,
    sha256,
  });
  await upload({ url: target.uploadUrl, headers: target.requiredHeaders, body: bytes });
  const completed: AttachmentModel = await backend.completeAttachmentUpload({ project, attachmentId: target.attachment.id });
  if (completed.status !== "ready") throw new Error(NOT_READY);

  onPhase("starting");
  const branch = startBranch(session, repository);
  const runArgs = (withBranch: boolean): CreateRunArgs => ({
    project,
    agentDefinitionId: agentId,
    objective: session.title,
    prompt: "",
    sourceType: "desktop",
    repositorySelection: repository
      ? { primaryLinkId: repository.linkId, additionalLinkIds: [] }
      : { primaryLinkId: "", additionalLinkIds: [], blankWorkspace: true },
    ...(withBranch && branch !== null ? { createFrom: { branch } } : {}),
    importSessionAttachmentId: completed.id,
    visibility: "private",
    clientRequestId: randomUUID(),
  });
  try {
    return { run: await backend.createRun(runArgs(true)), missingBranch: null };
  } catch (error) {
    if (branch === null || !messageOf(error).includes(MISSING_SOURCE)) throw error;
  }
  return { run: await backend.createRun(runArgs(false)), missingBranch: branch };
}
