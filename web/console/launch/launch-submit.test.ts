// @vitest-environment node
import { Code, ConnectError } from "@connectrpc/connect";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { DashboardApiClient } from "../../api/facade/dashboard-api-client.ts";
import { PermissionMode } from "../../api/gen/mirtolex/agents/v1/agents_pb.ts";
import { RunService, RunStatus, type CreateRunRequest } from "../../api/gen/mirtolex/run/v1/run_pb.ts";
import type { ProjectModel } from "../../api/models/page-records.ts";
import { ACCESS_TOKEN, startFacadeStandIns, type FacadeStandIns } from "../../api/test-support/facade-stand-ins.ts";
import { makeProject } from "../projects/test-fixtures.ts";
import { launchDrafts } from "./launch-drafts.ts";
import { launchEffortStore } from "./launch-effort-store.ts";
import {
  finishStart,
  LaunchRequestKeys,
  LaunchSubmitter,
  startSession,
  type LaunchRequestBody,
  type StartSessionContext,
} from "./launch-submit.ts";
import { makeAgent } from "./test-support/launch-fixtures.ts";

let standIns: FacadeStandIns;
beforeAll(async () => {
  standIns = await startFacadeStandIns();
});
afterAll(() => standIns.close());

const project: ProjectModel = makeProject({ id: "proj_in", regionCode: "in" });
const claude = makeAgent({ id: "agent_claude", projectId: project.id });
const codex = makeAgent({ id: "agent_codex", projectId: project.id, harness: "codex" });

/** A control plane that makes one run per client request id, as the real one does. */
function scriptDedupingCreateRun(refuseFirst = false) {
  const runs = new Map<string, string>();
  let refused = !refuseFirst;
  standIns.respond(RunService, {
    createRun: (request: CreateRunRequest) => {
      if (!refused) {
        refused = true;
        throw new ConnectError("plan limit reached for this project", Code.ResourceExhausted);
      }
      const id = runs.get(request.clientRequestId) ?? `run_${runs.size + 1}`;
      runs.set(request.clientRequestId, id);
      return { run: { id, projectId: request.projectId, regionCode: "in", status: RunStatus.QUEUED } };
    },
  });
  return runs;
}

function createRunRequests(): CreateRunRequest[] {
  return standIns.planes.region.calls.filter((call) => call.method === "CreateRun").map((call) => call.request as CreateRunRequest);
}

/** The page's wiring of the facade, with a fetch that can lose the next answer after the plane acted. */
function pageWiring() {
  let loseNext = false;
  const fetch: typeof globalThis.fetch = async (input, init) => {
    const response = await standIns.fetch(input, init);
    if (loseNext) {
      loseNext = false;
      throw new TypeError("Failed to fetch");
    }
    return response;
  };
  const api = new DashboardApiClient({ router: standIns.router, tokens: { getAccessToken: async () => ACCESS_TOKEN }, fetch });
  const invalidated: string[] = [];
  const context: StartSessionContext = {
    project,
    activeAgents: [claude, codex],
    repositories: [],
    createRun: (args) => api.createRun(args),
    invalidateRuns: (projectId) => invalidated.push(projectId),
  };
  let ids = 0;
  const submitter = new LaunchSubmitter(new LaunchRequestKeys(() => `key-${++ids}`), (request) => startSession(request, context));
  return { submitter, invalidated, loseNextAnswer: () => (loseNext = true) };
}

const body = (fields: Partial<LaunchRequestBody> = {}): LaunchRequestBody => ({
  projectId: project.id,
  agentId: claude.id,
  prompt: "Fix the flaky test",
  repositoryIds: [],
  permissionMode: "default",
  visibility: "project",
  ...fields,
});

beforeEach(() => standIns.reset());

describe("starting a session against the control plane", () => {
  it("sends nothing for a task over the UTF-8 limit", async () => {
    scriptDedupingCreateRun();
    const { submitter } = pageWiring();
    const outcome = await submitter.submit(body({ prompt: "漢".repeat(200_000) }));
    expect(outcome).toEqual({ status: "error", error: "This prompt is too long to send. Attach the long part as a file, or shorten it." });
    expect(standIns.callsByPlane()).toEqual({ primary: [], region: [] });
  });

  it("retries a refused start under the same client request id and answers the run", async () => {
    scriptDedupingCreateRun(true);
    const { submitter, invalidated } = pageWiring();
    const first = await submitter.submit(body());
    expect(first).toEqual({ status: "error", error: "plan limit reached for this project" });
    const second = await submitter.submit(body());
    expect(second).toEqual({ status: "ok", runId: "run_1" });
    const requests = createRunRequests();
    expect(requests.map((request) => request.clientRequestId)).toEqual(["key-1", "key-1"]);
    expect(requests[1]).toMatchObject({ projectId: project.id, agentDefinitionId: claude.id, initialPrompt: "Fix the flaky test", sourceType: "desktop" });
    expect(requests[1]!.repositorySelection).toMatchObject({ blankWorkspace: true });
    expect(invalidated).toEqual([project.id]);
  });

  it("makes one run when the answer was lost and the user tries again", async () => {
    const runs = scriptDedupingCreateRun();
    const { submitter, loseNextAnswer } = pageWiring();
    loseNextAnswer();
    expect(await submitter.submit(body())).toEqual({ status: "error", error: "Mirtolex couldn't be reached. Your prompt is still here; try again." });
    expect(await submitter.submit(body())).toEqual({ status: "ok", runId: "run_1" });
    expect(runs.size).toBe(1);
    expect(createRunRequests()).toHaveLength(2);
  });

  it("draws a new id for an edited task, another agent and a start after a success", async () => {
    scriptDedupingCreateRun();
    const { submitter, loseNextAnswer } = pageWiring();
    loseNextAnswer();
    await submitter.submit(body());
    loseNextAnswer();
    await submitter.submit(body({ prompt: "Fix the flaky test, quickly" }));
    await submitter.submit(body({ prompt: "Fix the flaky test, quickly", agentId: codex.id }));
    await submitter.submit(body({ prompt: "Fix the flaky test, quickly", agentId: codex.id }));
    expect(createRunRequests().map((request) => request.clientRequestId)).toEqual(["key-1", "key-2", "key-3", "key-4"]);
  });

  it("starts once when submitted twice at the same moment", async () => {
    scriptDedupingCreateRun();
    const { submitter } = pageWiring();
    const [first, second] = await Promise.all([submitter.submit(body()), submitter.submit(body())]);
    expect([first.status, second.status]).toEqual(["ok", "busy"]);
    expect(createRunRequests()).toHaveLength(1);
  });

  it("keeps a Codex effort out of the request and hands it to the new session", async () => {
    scriptDedupingCreateRun();
    const { submitter } = pageWiring();
    const outcome = await submitter.submit(body({ agentId: codex.id, effort: "high" }));
    expect(outcome).toEqual({ status: "ok", runId: "run_1" });
    expect(createRunRequests()[0]!.effort).toBe("");

    const storage = new Map<string, string>();
    const area = { getItem: (key: string) => storage.get(key) ?? null, setItem: (key: string, value: string) => void storage.set(key, value), removeItem: (key: string) => void storage.delete(key) };
    const drafts = launchDrafts(area);
    drafts.save(project.id, codex.id, "Fix the flaky test");
    const visited: string[] = [];
    finishStart("run_1", { projectId: project.id, agentId: codex.id, harness: "codex", storedEffort: "high" }, { drafts, efforts: launchEffortStore(area), navigate: (path) => visited.push(path) });
    expect(Object.fromEntries(storage)).toEqual({ "mirtolex:launch-effort:run_1": "high" });
    expect(visited).toEqual(["/projects/proj_in/runs/run_1"]);
  });

  it("sends a Claude Code effort and the repository links in order", async () => {
    scriptDedupingCreateRun();
    const repositories = [
      { id: "r1", fullName: "acme/one", htmlUrl: "", defaultBranch: "main", linkId: "link_1" },
      { id: "r2", fullName: "acme/two", htmlUrl: "", defaultBranch: "main", linkId: "" },
    ];
    const { submitter } = pageWiring();
    const context = { project, activeAgents: [claude], repositories, createRun: async () => { throw new Error("unused"); }, invalidateRuns: () => {} };
    expect(await startSession({ ...body({ repositoryIds: ["r2"] }), clientRequestId: "k" }, context)).toEqual({
      status: "error",
      error: "A selected repository is not linked to this project yet. Link it in the web console first.",
    });
    expect(await startSession({ ...body({ agentId: "gone" }), clientRequestId: "k" }, context)).toEqual({ status: "error", error: "Agent not found." });
    expect(await startSession({ ...body(), clientRequestId: "k" }, { ...context, project: undefined })).toEqual({ status: "error", error: "Project not found." });
    await submitter.submit(body({ effort: "max", model: "opus", initialMode: "plan", permissionMode: "bypass-permissions", createFrom: { pullRequestNumber: 12 } }));
    expect(createRunRequests()[0]).toMatchObject({ effort: "max", model: "opus", initialMode: "plan", createFrom: { source: { case: "pullRequestNumber", value: 12n } }, permissionMode: PermissionMode.BYPASS_PERMISSIONS });
  });
});
