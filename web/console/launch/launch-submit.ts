// Starting a session from the launch page: the request, its idempotency key and the call.
import { Code, ConnectError } from "@connectrpc/connect";

import type { CreateRunArgs } from "../../api/facade/dashboard-api-client.ts";
import { isPromptTooLong, PROMPT_TOO_LONG } from "../../api/facade/dashboard-api-client.ts";
import { ControlPlaneErrorText } from "../../api/facade/control-plane-error-text.ts";
import type { AgentModel, ProjectModel, RunModel } from "../../api/models/page-records.ts";
import type { LaunchPermissionMode, LaunchRepository } from "./launch-rules.ts";
import { LaunchTexts } from "./launch-rules.ts";
import { sessionPath } from "../projects/session-row.ts";
import type { LaunchDrafts } from "./launch-drafts.ts";
import type { LaunchEffortStore } from "./launch-effort-store.ts";

export interface LaunchRequest {
  readonly projectId: string;
  readonly agentId: string;
  readonly prompt: string;
  readonly repositoryIds: readonly string[];
  readonly sandboxId?: string;
  readonly providerConnectionId?: string;
  readonly model?: string;
  readonly effort?: string;
  readonly permissionMode: LaunchPermissionMode;
  readonly visibility: "project";
  readonly initialMode?: "plan";
  readonly createFrom?: { readonly branch: string } | { readonly pullRequestNumber: number };
  readonly clientRequestId: string;
}

export type LaunchRequestBody = Omit<LaunchRequest, "clientRequestId">;

export type StartResult = { readonly status: "ok"; readonly runId: string } | { readonly status: "error"; readonly error: string };

export interface StartSessionContext {
  readonly project: ProjectModel | undefined;
  readonly activeAgents: readonly AgentModel[];
  readonly repositories: readonly LaunchRepository[];
  createRun(args: CreateRunArgs): Promise<RunModel>;
  invalidateRuns(projectId: string): void;
}

/** A failure that carries no answer of the control plane: the network, an abort, a transport fault. */
export function isUnanswered(error: unknown): boolean {
  if (!(error instanceof ConnectError)) return true;
  return error.code === Code.Canceled || error.cause !== undefined;
}

export class LaunchUnreachable extends Error {
  constructor(cause: unknown) {
    super(LaunchTexts.unreachable, { cause });
    this.name = "LaunchUnreachable";
  }
}

/** Creates the run; a failure without an answer throws, any other answers its sentence. */
export async function startSession(request: LaunchRequest, context: StartSessionContext): Promise<StartResult> {
  const { project } = context;
  if (!project) return { status: "error", error: LaunchTexts.projectNotFound };
  const agent = context.activeAgents.find((candidate) => candidate.id === request.agentId);
  if (!agent) return { status: "error", error: LaunchTexts.agentNotFound };
  const chosen = request.repositoryIds.map((id) => context.repositories.find((repository) => repository.id === id));
  if (chosen.some((repository) => !repository || repository.linkId === "")) return { status: "error", error: LaunchTexts.unlinkedAtStart };
  const linkIds = chosen.map((repository) => repository!.linkId);
  const repositorySelection =
    linkIds.length > 0
      ? { primaryLinkId: linkIds[0]!, additionalLinkIds: linkIds.slice(1) }
      : agent.repoUrl.trim() === ""
        ? { primaryLinkId: "", additionalLinkIds: [], blankWorkspace: true }
        : undefined;
  const createFrom = request.createFrom
    ? "branch" in request.createFrom
      ? { branch: request.createFrom.branch }
      : { pullRequestNumber: request.createFrom.pullRequestNumber }
    : undefined;
  const args: CreateRunArgs = {
    project: { id: project.id, regionCode: project.regionCode },
    agentDefinitionId: agent.id,
    objective: request.prompt.trim() === "" ? LaunchTexts.emptyObjective : request.prompt,
    prompt: request.prompt,
    sourceType: "desktop",
    ...(repositorySelection ? { repositorySelection } : {}),
    ...(request.sandboxId ? { sandboxId: request.sandboxId } : {}),
    ...(request.model ? { model: request.model } : {}),
    ...(request.effort && agent.harness === "claude-code" ? { effort: request.effort } : {}),
    permissionMode: request.permissionMode,
    ...(request.initialMode ? { initialMode: request.initialMode } : {}),
    ...(request.providerConnectionId ? { providerConnectionId: request.providerConnectionId } : {}),
    ...(createFrom ? { createFrom } : {}),
    visibility: request.visibility,
    clientRequestId: request.clientRequestId,
  };
  let run: RunModel;
  try {
    run = await context.createRun(args);
  } catch (error) {
    if (isUnanswered(error)) throw new LaunchUnreachable(error);
    return { status: "error", error: ControlPlaneErrorText(error) };
  }
  context.invalidateRuns(project.id);
  return { status: "ok", runId: run.id };
}

/**
 * One idempotency key per distinct request: a retry of the same request reuses it, so a start
 * whose answer was lost cannot make a second session; a changed request draws a new one.
 */
export class LaunchRequestKeys {
  #fingerprint: string | null = null;
  #id = "";

  constructor(private readonly randomId: () => string = () => crypto.randomUUID()) {}

  keyFor(body: LaunchRequestBody): string {
    const fingerprint = JSON.stringify(body);
    if (fingerprint !== this.#fingerprint) {
      this.#fingerprint = fingerprint;
      this.#id = this.randomId();
    }
    return this.#id;
  }

  forget(): void {
    this.#fingerprint = null;
    this.#id = "";
  }
}

export type SubmitOutcome =
  | { readonly status: "ok"; readonly runId: string }
  | { readonly status: "error"; readonly error: string }
  | { readonly status: "busy" };

/** Runs one start at a time; a second submit while one is pending does nothing. */
export class LaunchSubmitter {
  #pending = false;

  constructor(
    private readonly keys: LaunchRequestKeys,
    private readonly start: (request: LaunchRequest) => Promise<StartResult>,
  ) {}

  get pending(): boolean {
    return this.#pending;
  }

  async submit(body: LaunchRequestBody): Promise<SubmitOutcome> {
    if (this.#pending) return { status: "busy" };
    if (isPromptTooLong(body.prompt)) return { status: "error", error: PROMPT_TOO_LONG };
    this.#pending = true;
    try {
      const result = await this.start({ ...body, clientRequestId: this.keys.keyFor(body) });
      if (result.status === "ok") this.keys.forget();
      return result;
    } catch {
      return { status: "error", error: LaunchTexts.unreachable };
    } finally {
      this.#pending = false;
    }
  }
}

export interface StartFollowUp {
  readonly drafts: Pick<LaunchDrafts, "remove">;
  readonly efforts: Pick<LaunchEffortStore, "put">;
  navigate(path: string): void;
}

/** After a start: the draft goes, another harness's effort waits for the session, the page moves on. */
export function finishStart(
  runId: string,
  started: { readonly projectId: string; readonly agentId: string; readonly harness: string; readonly storedEffort: string | undefined },
  followUp: StartFollowUp,
): void {
  followUp.drafts.remove(started.projectId, started.agentId);
  if (started.harness !== "claude-code" && started.storedEffort) followUp.efforts.put(runId, started.storedEffort);
  followUp.navigate(sessionPath(started.projectId, runId));
}
