import { create, type MessageInitShape } from "@bufbuild/protobuf";
import { Code, ConnectError, createClient, type Client, type Interceptor } from "@connectrpc/connect";

import type { ApiOriginRouter } from "../origins/api-origin-router.ts";
import {
  permissionModeFromWord,
  runStatusFromWord,
  runVisibilityFromWord,
  toAgentModel,
  toAttachmentModel,
  toInboxModel,
  toProjectModel,
  toRunActionModel,
  toRunFolderModel,
  toRunModel,
  toSandboxModel,
  toSessionModel,
  versionNumber,
  type SessionModel,
} from "../models/api-model-mapper.ts";
import { createAuthorizedFetch, type AccessTokens, type FetchFunction } from "../transport/authorized-fetch.ts";
import { AgentDefinitionStatus } from "../gen/mirtolex/agents/v1/agents_pb.ts";
import {
  CreateRunRequestSchema,
  PermissionDecision,
  RunActionKind,
  RunService,
  SessionInboxScope,
  CreateFromSchema,
} from "../gen/mirtolex/run/v1/run_pb.ts";
import type { Message } from "../gen/mirtolex/thread/v1/thread_pb.ts";
import { createConnectJsonTransport } from "../transport/connect-json-transport.ts";
import { createOriginClientBundle, type OriginClientBundle } from "../transport/origin-client-bundle.ts";
import { PageCollector } from "./page-collector.ts";
import type {
  AgentModel,
  AttachmentModel,
  InboxModel,
  ProjectModel,
  RunActionModel,
  RunFolderModel,
  RunModel,
  SandboxModel,
} from "../models/page-records.ts";
import { toStoredTranscript } from "../models/stored-thread-messages.ts";
import type { Timers } from "../transport/timers.ts";
import type { TranscriptMessage } from "../../console/transcript/transcript-message.ts";

/** A project as the facade needs it: which project, and which region serves it. */
export interface ProjectRef {
  readonly id: string;
  readonly regionCode: string;
}

/** A run as the operations on one run need it. */
export interface RunRef {
  readonly id: string;
  readonly regionCode: string;
  readonly version?: string;
  readonly status?: string;
  readonly failureReason?: string;
  readonly desiredState?: string;
  readonly sandboxId?: string;
}

export interface DashboardApiClientOptions {
  readonly router: ApiOriginRouter;
  readonly tokens: AccessTokens;
  readonly fetch?: FetchFunction;
  readonly interceptors?: readonly Interceptor[];
  readonly timers?: Timers;
}

export interface ListRunsPageOptions {
  readonly status?: string;
  readonly pageSize?: number;
  readonly pageToken?: string;
  readonly includeArchived?: boolean;
  readonly archivedOnly?: boolean;
}

export interface InboxOptions {
  readonly scope?: "mine" | "team";
}

export type InboxEvent = { readonly kind: "snapshot"; readonly inbox: InboxModel } | { readonly kind: "heartbeat" };

export interface CreateRunArgs {
  readonly project: ProjectRef;
  readonly agentDefinitionId: string;
  readonly objective: string;
  readonly prompt: string;
  readonly sourceType: string;
  readonly environmentId?: string;
  readonly initialAttachmentIds?: readonly string[];
  readonly repositorySelection?: {
    readonly primaryLinkId: string;
    readonly additionalLinkIds: readonly string[];
    readonly blankWorkspace?: boolean;
  };
  readonly sandboxId?: string;
  readonly createFrom?: { readonly branch?: string; readonly pullRequestNumber?: string | number };
  readonly model?: string;
  readonly initialMode?: string;
  readonly effort?: string;
  readonly permissionMode?: string;
  readonly providerConnectionId?: string;
  readonly taskId?: string;
  readonly clientRequestId?: string;
  readonly importSessionAttachmentId?: string;
  readonly visibility?: string;
}

export interface CreateAttachmentUploadArgs {
  readonly project: ProjectRef;
  readonly runId?: string;
  readonly threadId?: string;
  readonly name: string;
  readonly mimeType: string;
  readonly sizeBytes: number;
  readonly sha256: string;
}

export interface AttachmentUpload {
  readonly attachment: AttachmentModel;
  readonly uploadUrl: string;
  readonly requiredHeaders: Readonly<Record<string, string>>;
}

export interface SubmitRunActionArgs {
  readonly project: ProjectRef;
  readonly runId: string;
  readonly threadId?: string;
  readonly clientActionId: string;
  readonly prompt: string;
  readonly kind?: "prompt" | "steer" | "interrupt";
  readonly interruptActiveTurn?: boolean;
}

export interface PermissionDecisionArgs {
  readonly project: ProjectRef;
  readonly runId: string;
  readonly permissionRequestId: string;
  readonly decision: string;
  readonly selectedOptionId?: string;
}

export interface RunStatusRecord {
  readonly status: RunModel["status"];
  readonly failureReason: string;
  readonly bootDetail: string;
}

export const PROMPT_LIMIT_BYTES = 500_000;
export const OBJECTIVE_LIMIT_CODE_POINTS = 4_000;
export const PROMPT_TOO_LONG = "This prompt is too long to send. Attach the long part as a file, or shorten it.";

const THREAD_PAGE_SIZE = 100;
const THREAD_PAGE_LIMIT = 10;
const FIRST_PAGE_SIZE = 100;
const DEFAULT_SANDBOX_RESUME_REASON = "resumed_from_session";

/** The quick bound first: a UTF-16 code unit never takes more than three UTF-8 bytes. */
export function isPromptTooLong(prompt: string): boolean {
  if (prompt.length * 4 <= PROMPT_LIMIT_BYTES) return false;
  return new TextEncoder().encode(prompt).length > PROMPT_LIMIT_BYTES;
}

export function cutObjective(objective: string): string {
  const codePoints = Array.from(objective);
  if (codePoints.length <= OBJECTIVE_LIMIT_CODE_POINTS) return objective;
  return `${codePoints
    .slice(0, OBJECTIVE_LIMIT_CODE_POINTS - 1)
    .join("")
    .trimEnd()}…`;
}

export function uniqueAttachmentIds(ids: readonly string[] | undefined): string[] {
  return [...new Set((ids ?? []).map((id) => id.trim()).filter((id) => id !== ""))];
}

function createFromRequest(
  createFrom: CreateRunArgs["createFrom"],
): MessageInitShape<typeof CreateFromSchema> | undefined {
  const branch = createFrom?.branch?.trim() ?? "";
  if (branch !== "") return { source: { case: "branch", value: branch } };
  const number = String(createFrom?.pullRequestNumber ?? "").trim();
  if (/^\d+$/.test(number)) return { source: { case: "pullRequestNumber", value: BigInt(number) } };
  return undefined;
}

function submitKind(args: SubmitRunActionArgs): RunActionKind {
  if (args.kind === "steer") return RunActionKind.STEER_PROMPT;
  if (args.kind === "interrupt" || args.interruptActiveTurn === true) return RunActionKind.INTERRUPT_THEN_PROMPT;
  return RunActionKind.PROMPT;
}

function permissionDecision(decision: string): PermissionDecision {
  if (decision === "approve") return PermissionDecision.APPROVE;
  if (decision === "deny") return PermissionDecision.DENY;
  return PermissionDecision.CANCEL;
}

/** A run is waiting on its stopped sandbox when the sandbox, not the user, paused it. */
export function isWaitingOnStoppedSandbox(run: RunRef): boolean {
  return (
    isPausedBySandboxStop(run) &&
    (run.sandboxId?.trim() ?? "") !== "" &&
    run.desiredState !== "paused" &&
    run.desiredState !== "cancelled"
  );
}

function isPausedBySandboxStop(run: RunRef): boolean {
  return run.status === "paused" && run.failureReason === "sandbox_stopped";
}

/**
 * The page's facade over the control plane: one authorised request path, one client bundle
 * per origin, and the origin each operation belongs to.
 */
export class DashboardApiClient {
  readonly mode = "remote";

  readonly #router: ApiOriginRouter;
  readonly #fetch: FetchFunction;
  readonly #interceptors: readonly Interceptor[];
  readonly #bundles = new Map<string, OriginClientBundle>();
  readonly #inboxStream: Client<typeof RunService>;
  readonly #presenceSilencedRegions = new Set<string>();
  readonly #presenceSilencedSandboxes = new Set<string>();

  constructor(options: DashboardApiClientOptions) {
    this.#router = options.router;
    this.#interceptors = options.interceptors ?? [];
    this.#fetch = createAuthorizedFetch({ tokens: options.tokens, fetch: options.fetch, timers: options.timers });
    // The inbox stream stays open for as long as the page watches it.
    const streamFetch = createAuthorizedFetch({
      tokens: options.tokens,
      fetch: options.fetch,
      timers: options.timers,
      defaultTimeoutMs: 0,
    });
    this.#inboxStream = createClient(
      RunService,
      createConnectJsonTransport({
        origin: options.router.primary(),
        fetch: streamFetch,
        interceptors: this.#interceptors,
      }),
    );
  }

  #bundle(origin: string): OriginClientBundle {
    let bundle = this.#bundles.get(origin);
    if (!bundle) {
      bundle = createOriginClientBundle({ origin, fetch: this.#fetch, interceptors: this.#interceptors });
      this.#bundles.set(origin, bundle);
    }
    return bundle;
  }

  #primary(): OriginClientBundle {
    return this.#bundle(this.#router.primary());
  }

  #regional(regionCode: string): OriginClientBundle {
    return this.#bundle(this.#router.regional(regionCode));
  }

  async resolveSession(): Promise<SessionModel> {
    return toSessionModel(await this.#primary().identity.resolveSession({}));
  }

  async listProjects(): Promise<ProjectModel[]> {
    const identity = this.#primary().identity;
    const projects = await PageCollector(async (page) => {
      const response = await identity.listProjects(page);
      return { items: response.projects, nextPageToken: response.nextPageToken };
    });
    return projects.map(toProjectModel);
  }

  async listAgents(projectId: string): Promise<AgentModel[]> {
    const response = await this.#primary().agents.listAgentDefinitions({
      projectId,
      statusFilter: AgentDefinitionStatus.ACTIVE,
      pageSize: FIRST_PAGE_SIZE,
      pageToken: "",
    });
    return response.agentDefinitions.map(toAgentModel);
  }

  async listRuns(project: ProjectRef): Promise<RunModel[]> {
    const { runs } = await this.listRunsPage(project, { pageSize: FIRST_PAGE_SIZE });
    return runs;
  }

  async listRunsPage(
    project: ProjectRef,
    options: ListRunsPageOptions = {},
  ): Promise<{ runs: RunModel[]; nextPageToken: string }> {
    const response = await this.#regional(project.regionCode).runs.listRuns({
      projectId: project.id,
      statusFilter: runStatusFromWord(options.status),
      pageSize: options.pageSize ?? 0,
      pageToken: options.pageToken ?? "",
      environmentId: "",
      includeArchived: options.includeArchived ?? false,
      archivedOnly: options.archivedOnly ?? false,
    });
    return { runs: response.runs.map(toRunModel), nextPageToken: response.nextPageToken };
  }

  async getSessionInbox(options: InboxOptions = {}): Promise<InboxModel> {
    return toInboxModel(await this.#primary().runs.getSessionInbox({ scope: inboxScope(options) }));
  }

  async *watchSessionInbox(options: InboxOptions = {}, signal?: AbortSignal): AsyncGenerator<InboxEvent> {
    const stream = this.#inboxStream.watchSessionInbox({ scope: inboxScope(options) }, { signal });
    try {
      for await (const message of stream) {
        if (message.event.case === "snapshot") yield { kind: "snapshot", inbox: toInboxModel(message.event.value) };
        else if (message.event.case === "heartbeat") yield { kind: "heartbeat" };
      }
    } catch (failure) {
      // The watcher that stopped the stream is not told of its own stop.
      if (signal?.aborted) return;
      throw failure;
    }
  }

  async getRun(project: ProjectRef, runId: string): Promise<RunModel | null> {
    const { run } = await this.#regional(project.regionCode).runs.getRun({ runId });
    return run ? toRunModel(run) : null;
  }

  /** The status of one run with its boot detail, which the run record leaves out. */
  async getRunStatus(project: ProjectRef, runId: string): Promise<RunStatusRecord | null> {
    const { run } = await this.#regional(project.regionCode).runs.getRun({ runId });
    if (!run) return null;
    const { status, failureReason } = toRunModel(run);
    return { status, failureReason, bootDetail: run.bootDetail ?? "" };
  }

  async createRun(args: CreateRunArgs): Promise<RunModel> {
    if (isPromptTooLong(args.prompt)) throw new Error(PROMPT_TOO_LONG);
    const attachmentIds = uniqueAttachmentIds(args.initialAttachmentIds);
    const withAttachments = attachmentIds.length > 0;
    const createFrom = createFromRequest(args.createFrom);
    const request = create(CreateRunRequestSchema, {
      projectId: args.project.id,
      regionCode: args.project.regionCode,
      environmentId: args.environmentId ?? "",
      agentDefinitionId: args.agentDefinitionId,
      objective: cutObjective(args.objective),
      initialPrompt: withAttachments ? "" : args.prompt,
      ...(withAttachments ? { initialInput: { text: args.prompt, attachmentIds } } : {}),
      sourceType: args.sourceType,
      sourceId: "",
      workflowJson: new Uint8Array(),
      ...(args.repositorySelection
        ? {
            repositorySelection: {
              primaryProjectRepositoryLinkId: args.repositorySelection.primaryLinkId,
              additionalProjectRepositoryLinkIds: [...args.repositorySelection.additionalLinkIds],
              blankWorkspace: args.repositorySelection.blankWorkspace ?? false,
            },
          }
        : {}),
      sandboxId: args.sandboxId ?? "",
      ...(createFrom ? { createFrom } : {}),
      model: args.model ?? "",
      initialMode: args.initialMode ?? "",
      effort: args.effort?.trim() ?? "",
      permissionMode: permissionModeFromWord(args.permissionMode),
      providerConnectionId: args.providerConnectionId ?? "",
      ...(args.taskId === undefined ? {} : { taskId: args.taskId }),
      clientRequestId: args.clientRequestId?.trim() ?? "",
      ...(args.importSessionAttachmentId === undefined
        ? {}
        : { importSession: { attachmentId: args.importSessionAttachmentId } }),
      ...(args.visibility === undefined ? {} : { visibility: runVisibilityFromWord(args.visibility) }),
    });
    const { run } = await this.#regional(args.project.regionCode).runs.createRun(request);
    if (!run) throw new Error("Run creation returned no run.");
    return toRunModel(run);
  }

  async createAttachmentUpload(args: CreateAttachmentUploadArgs): Promise<AttachmentUpload> {
    const response = await this.#regional(args.project.regionCode).attachments.createAttachmentUpload({
      projectId: args.project.id,
      runId: args.runId?.trim() ?? "",
      threadId: args.threadId?.trim() ?? "",
      name: args.name,
      declaredMimeType: args.mimeType,
      sizeBytes: BigInt(Math.trunc(args.sizeBytes)),
      sha256: args.sha256,
    });
    if (!response.attachment || response.uploadUrl === "") {
      throw new Error("Attachment upload creation returned no target.");
    }
    return {
      attachment: toAttachmentModel(response.attachment),
      uploadUrl: response.uploadUrl,
      requiredHeaders: { ...response.requiredHeaders },
    };
  }

  async completeAttachmentUpload(args: { project: ProjectRef; attachmentId: string }): Promise<AttachmentModel> {
    const { attachment } = await this.#regional(args.project.regionCode).attachments.completeAttachmentUpload({
      attachmentId: args.attachmentId,
    });
    if (!attachment) throw new Error("Attachment completion returned no attachment.");
    return toAttachmentModel(attachment);
  }

  async listRunFolders(project: ProjectRef): Promise<RunFolderModel[]> {
    const runs = this.#regional(project.regionCode).runs;
    const folders = await PageCollector(async (page) => {
      const response = await runs.listRunFolders({ projectId: project.id, ...page });
      return { items: response.folders, nextPageToken: response.nextPageToken };
    });
    return folders.map(toRunFolderModel);
  }

  async createRunFolder(args: { project: ProjectRef; name: string }): Promise<RunFolderModel> {
    const { folder } = await this.#regional(args.project.regionCode).runs.createRunFolder({
      projectId: args.project.id,
      name: args.name,
    });
    if (!folder) throw new Error("Folder was not returned");
    return toRunFolderModel(folder);
  }

  async updateRunFolder(args: {
    project: ProjectRef;
    folderId: string;
    name?: string;
    position?: number;
  }): Promise<RunFolderModel> {
    const { folder } = await this.#regional(args.project.regionCode).runs.updateRunFolder({
      folderId: args.folderId,
      ...(args.name === undefined ? {} : { name: args.name }),
      ...(args.position === undefined ? {} : { position: args.position }),
    });
    if (!folder) throw new Error("Folder was not returned");
    return toRunFolderModel(folder);
  }

  async deleteRunFolder(args: { project: ProjectRef; folderId: string }): Promise<{ unfiledRunCount: number }> {
    const response = await this.#regional(args.project.regionCode).runs.deleteRunFolder({ folderId: args.folderId });
    return { unfiledRunCount: response.unfiledRunCount };
  }

  async moveRunToFolder(args: { project: ProjectRef; runId: string; folderId: string }): Promise<RunModel> {
    const { run } = await this.#regional(args.project.regionCode).runs.moveRunToFolder({
      runId: args.runId,
      folderId: args.folderId,
    });
    if (!run) throw new Error("Session was not returned");
    return toRunModel(run);
  }

  async resumeRun(run: RunRef, reason: string): Promise<RunModel> {
    const response = await this.#regional(run.regionCode).runs.resumeRun({
      runId: run.id,
      reason,
      expectedVersion: versionNumber(run.version),
    });
    if (!response.run) throw new Error("Run control returned no run.");
    return toRunModel(response.run);
  }

  /** Wakes the sandbox a run waits on; null when the run is not waiting on a stopped sandbox. */
  async resumeRunSandbox(run: RunRef, reason = DEFAULT_SANDBOX_RESUME_REASON): Promise<SandboxModel | null> {
    if (!isPausedBySandboxStop(run)) return null;
    const sandboxId = run.sandboxId?.trim() ?? "";
    const noSandbox = "This session has no sandbox to resume.";
    if (sandboxId === "") throw new Error(noSandbox);
    const sandboxes = this.#regional(run.regionCode).sandboxes;
    const { sandbox } = await sandboxes.getSandbox({ sandboxId });
    if (!sandbox) throw new Error(noSandbox);
    const current = toSandboxModel(sandbox);
    if (current.status !== "stopped" || current.desiredState !== "stopped") return current;
    const resumed = await sandboxes.resumeSandbox({ sandboxId, reason, expectedVersion: sandbox.version });
    return resumed.sandbox ? toSandboxModel(resumed.sandbox) : current;
  }

  async keepRunSandboxAwake(run: RunRef, seconds: number): Promise<SandboxModel | null> {
    const sandboxId = run.sandboxId?.trim() ?? "";
    if (sandboxId === "") throw new Error("This session has no sandbox to keep awake.");
    const { sandbox } = await this.#regional(run.regionCode).sandboxes.updateSandbox({
      sandboxId,
      keepAwakeSeconds: BigInt(Math.max(0, Math.trunc(seconds))),
    });
    return sandbox ? toSandboxModel(sandbox) : null;
  }

  /** Tells the control plane someone is looking at the sandbox; never fails. */
  async reportRunSandboxPresence(run: RunRef): Promise<void> {
    const sandboxId = run.sandboxId?.trim() ?? "";
    if (sandboxId === "") return;
    if (this.#presenceSilencedRegions.has(run.regionCode) || this.#presenceSilencedSandboxes.has(sandboxId)) return;
    try {
      await this.#regional(run.regionCode).sandboxes.reportSandboxPresence({ sandboxId });
    } catch (failure) {
      const code = ConnectError.from(failure).code;
      if (code === Code.Unimplemented) this.#presenceSilencedRegions.add(run.regionCode);
      else if (code === Code.PermissionDenied || code === Code.NotFound) this.#presenceSilencedSandboxes.add(sandboxId);
    }
  }

  async archiveRun(run: RunRef): Promise<{ run: RunModel; sandboxStopped: boolean }> {
    const response = await this.#regional(run.regionCode).runs.archiveRun({ runId: run.id });
    if (!response.run) throw new Error("Session was not returned");
    return { run: toRunModel(response.run), sandboxStopped: response.sandboxStopped };
  }

  async unarchiveRun(run: RunRef): Promise<RunModel> {
    const response = await this.#regional(run.regionCode).runs.unarchiveRun({ runId: run.id });
    if (!response.run) throw new Error("Session was not returned");
    return toRunModel(response.run);
  }

  async submitRunAction(args: SubmitRunActionArgs): Promise<RunActionModel | null> {
    const { action } = await this.#regional(args.project.regionCode).runs.submitRunAction({
      runId: args.runId,
      threadId: args.threadId ?? "",
      clientActionId: args.clientActionId,
      kind: submitKind(args),
      prompt: args.prompt,
    });
    return action ? toRunActionModel(action) : null;
  }

  async recordPermissionDecision(args: PermissionDecisionArgs): Promise<void> {
    await this.#regional(args.project.regionCode).runs.respondToPermission({
      runId: args.runId,
      permissionRequestId: args.permissionRequestId,
      decision: permissionDecision(args.decision),
      selectedOptionId: args.selectedOptionId ?? "",
      expectedVersion: 0n,
    });
  }

  async listThreadMessages(project: ProjectRef, threadId: string): Promise<TranscriptMessage[]> {
    if (threadId === "") return [];
    const threads = this.#regional(project.regionCode).threads;
    const messages: Message[] = [];
    let pageToken = "";
    for (let page = 0; page < THREAD_PAGE_LIMIT; page++) {
      const response = await threads.getThreadMessages({ threadId, pageSize: THREAD_PAGE_SIZE, pageToken });
      messages.push(...response.messages);
      pageToken = response.nextPageToken;
      if (pageToken === "") break;
    }
    return toStoredTranscript(messages.slice(0, THREAD_PAGE_SIZE * THREAD_PAGE_LIMIT));
  }
}

function inboxScope(options: InboxOptions): SessionInboxScope {
  return options.scope === "team" ? SessionInboxScope.TEAM : SessionInboxScope.MINE;
}
