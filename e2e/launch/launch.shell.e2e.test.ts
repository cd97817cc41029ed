// The launch page in the real shell (WebKitGTK under Xvfb, the shipped policy) against the
// control-plane stand-in: real key presses reach the page (mod+/ opens the model picker, Shift+Tab
// turns plan mode on), a refused start is retried under the same key, and a double Enter starts
// one session only, which the console then opens.
import { create } from "@bufbuild/protobuf";
import { Code, ConnectError } from "@connectrpc/connect";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { AgentDefinitionService, AgentDefinitionStatus, Harness, PermissionMode } from "../../web/api/gen/mirtolex/agents/v1/agents_pb.ts";
import {
  Provider,
  ProviderAuthMethod,
  ProviderConnectionMetadataSchema,
  ProviderConnectionOwnerScope,
  ProviderConnectionService,
  ProviderConnectionState,
} from "../../web/api/gen/mirtolex/byok/v1/byok_pb.ts";
import { GitHubIntegrationService, GitHubUserConnectionStatus } from "../../web/api/gen/mirtolex/github/v1/github_pb.ts";
import { RunService, RunStatus, type CreateRunRequest } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { SandboxService } from "../../web/api/gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import { poll } from "../support/poll.ts";
import { launchShell, type RunningShell } from "../support/shell.ts";
import { addRun, seedSidebarWorld } from "../sidebar/sidebar-world.ts";
import { realKeys, shellWindow, startWorldShell, testShellBinary, xdotool, type WorldShell } from "../sidebar/world-shell.ts";

const webRepository = { id: "repo-web", fullName: "acme/web", defaultBranch: "main", htmlUrl: "https://github.com/acme/web" };

const catalog = [
  {
    harness: "claude-code",
    models: [
      { id: "sonnet-4-5", label: "Sonnet 4.5", isDefault: true, efforts: [], supportsPlanMode: true },
      { id: "opus-4-1", label: "Opus 4.1", isDefault: false, efforts: [{ id: "low", label: "Low" }, { id: "high", label: "High" }], defaultEffort: "high", supportsPlanMode: true },
    ],
  },
];

const claudeAccount = create(ProviderConnectionMetadataSchema, {
  id: "acct-claude",
  name: "My Claude key",
  provider: Provider.ANTHROPIC,
  authMethod: ProviderAuthMethod.ANTHROPIC_API_KEY,
  ownerScope: ProviderConnectionOwnerScope.USER,
  state: ProviderConnectionState.ACTIVE,
});

describe("the launch page in the real shell", () => {
  let world: WorldShell;
  let shell: RunningShell | undefined;
  let answer: (request: CreateRunRequest) => Promise<void> | void = () => {};
  let created = 0;
  const run = <T>(script: string, args: unknown[] = []) => shell!.session.execute<T>(script, args);
  const until = (script: string, what: string, args: unknown[] = [], timeoutMs = 15_000) =>
    poll(async () => ((await run<unknown>(script, args).catch(() => null)) ? true : undefined), what, timeoutMs);
  const createRuns = () => world.plane.calls.filter((call) => call.method === "CreateRun").map((call) => call.request as CreateRunRequest);
  const taskValue = () => run<string>("return document.querySelector('[aria-label=\"Session task\"]')?.value ?? ''");

  /** A fresh launch page of "Web console" by the new-session key, its task box focused. */
  async function openLaunchPage() {
    await until("return Boolean(document.querySelector('[data-session-row]'))", "the console signed in", [], 30_000);
    realKeys("ctrl+n");
    await until("return document.activeElement?.getAttribute('aria-label') === 'Session task' && document.activeElement.value === ''", "the launch page's task box");
  }

  /** Real typing into the shell's window. */
  function realType(text: string) {
    xdotool("windowfocus", "--sync", shellWindow());
    xdotool("type", "--delay", "15", "--clearmodifiers", text);
  }

  beforeAll(async () => {
    world = await startWorldShell(seedSidebarWorld);
    world.plane.handle(AgentDefinitionService, {
      listAgentDefinitions: (request) => ({
        agentDefinitions: [
          {
            id: "ag-claude",
            name: "Claude helper",
            harness: Harness.CLAUDE_CODE,
            model: "",
            permissionMode: PermissionMode.AUTO,
            repoUrl: "git@github.com:acme/web.git",
            projectId: request.projectId,
            status: AgentDefinitionStatus.ACTIVE,
            version: 1n,
          },
        ],
        nextPageToken: "",
      }),
      getModelCatalog: () => ({ harnesses: catalog }),
    });
    world.plane.handle(ProviderConnectionService, {
      listProviderConnections: () => ({ connections: [claudeAccount], nextPageToken: "" }),
      listProjectProviderConnections: () => ({ connections: [], nextPageToken: "" }),
      getProjectProviderPolicy: (request) => ({ policy: { projectId: request.projectId, allowPersonal: true, defaultConnectionId: "" } }),
      listUserProjectProviderDefaults: () => ({ connections: [] }),
    });
    world.plane.handle(GitHubIntegrationService, {
      getUserConnection: () => ({ connection: { id: "conn-1", login: "ada", status: GitHubUserConnectionStatus.ACTIVE } }),
      listEligibleRepositories: () => ({ repositories: [{ ...webRepository, linkedToProject: true, projectRepositoryLinkId: "link-web" }], nextPageToken: "" }),
      listProjectRepositoryLinks: () => ({ links: [{ id: "link-web", projectId: "p1", repository: webRepository }], nextPageToken: "" }),
      listRepositoryBranches: () => ({ branches: [{ name: "main", isDefault: true }], nextPageToken: "" }),
      listRepositoryPullRequests: () => ({ pullRequests: [], nextPageToken: "" }),
      listRunPublications: () => ({ publications: [] }),
    });
    world.plane.handle(SandboxService, { listSandboxes: () => ({ sandboxes: [], nextPageToken: "" }) });
    const runs = new Map<string, string>();
    world.plane.handle(RunService, {
      createRun: async (request) => {
        await answer(request);
        const id = runs.get(request.clientRequestId) ?? `r-new-${++created}`;
        runs.set(request.clientRequestId, id);
        if (!world.world.runs.some((known) => known.id === id)) addRun(world.world, { id, projectId: request.projectId, title: request.initialPrompt });
        return { run: { id, projectId: request.projectId, regionCode: "us", status: RunStatus.QUEUED } };
      },
    });
    shell = await launchShell({ binary: testShellBinary, profile: world.profile });
  });
  afterAll(async () => {
    await shell?.close();
    await world?.close();
  });

  it("takes mod+/ and Shift+Tab from real keys, and retries a refused start under the same key", async () => {
    let refused = false;
    answer = () => {
      if (refused) return;
      refused = true;
      throw new ConnectError("plan limit reached for this project", Code.ResourceExhausted);
    };
    await openLaunchPage();
    await expect.poll(() => run<string>("return document.querySelector('h1')?.textContent ?? ''")).toBe("What should the agent work on in Web console?");

    realKeys("ctrl+slash");
    await until("return [...document.querySelectorAll('[role=radio]')].some((r) => r.textContent.includes('Opus 4.1'))", "the model picker");
    await run("[...document.querySelectorAll('[role=radio]')].find((r) => r.textContent.includes('Opus 4.1')).click(); return null");
    await until("return Boolean(document.querySelector('[aria-label=\"Model: Opus 4.1\"]'))", "Opus 4.1 picked");

    await run("document.querySelector('[aria-label=\"Session task\"]').focus(); return null");
    realType("Make the build green");
    await poll(async () => ((await taskValue()) === "Make the build green" ? true : undefined), "the typed task");
    realKeys("shift+Tab");
    await until("return Boolean(document.querySelector('form[data-plan-mode]'))", "plan mode on");
    await expect.poll(() => run<string>("return document.activeElement?.getAttribute('aria-label') ?? ''")).toBe("Session task");

    realKeys("Return");
    await until("return [...document.querySelectorAll('[role=alert]')].some((a) => a.textContent.includes('plan limit reached for this project'))", "the refusal");
    await expect.poll(() => taskValue()).toBe("Make the build green");

    realKeys("Return");
    await until("return Boolean(document.querySelector('[data-slot=run-detail][data-run-id=\"r-new-1\"]'))", "the new run opened");
    const [first, second] = createRuns();
    expect(createRuns()).toHaveLength(2);
    expect(second!.clientRequestId).toBe(first!.clientRequestId);
    expect(second).toMatchObject({ agentDefinitionId: "ag-claude", initialPrompt: "Make the build green", model: "opus-4-1", initialMode: "plan" });
  });

  it("starts one session for a real double Enter and opens it", async () => {
    answer = () => new Promise((done) => setTimeout(done, 400));
    const before = createRuns().length;
    await openLaunchPage();
    realType("Only once, please");
    await poll(async () => ((await taskValue()) === "Only once, please" ? true : undefined), "the typed task");
    xdotool("key", "--clearmodifiers", "--delay", "30", "Return", "Return");
    await until("return Boolean(document.querySelector('[data-slot=run-detail][data-run-id=\"r-new-2\"]'))", "the new run opened");
    // A late second start would land after the first answer.
    await new Promise((wait) => setTimeout(wait, 800));
    const started = createRuns().slice(before);
    expect(started).toHaveLength(1);
    expect(started[0]!.initialPrompt).toBe("Only once, please");
  });
  it("shows the effort glow's gradient where WebKit gives the canvas no WebGL", async () => {
    await openLaunchPage();
    // Stays for the rest of this document: this case runs last.
    await run(`
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return /webgl/i.test(String(kind)) ? null : getContext.call(this, kind, ...rest);
      };
      return null;
    `);
    realKeys("ctrl+slash");
    await until("return [...document.querySelectorAll('[role=radio]')].some((r) => r.textContent.includes('Opus 4.1'))", "the model picker");
    await run("[...document.querySelectorAll('[role=radio]')].find((r) => r.textContent.includes('Opus 4.1')).click(); return null");
    await until("return Boolean(document.querySelector('[data-slot=prompt-input-effort]'))", "the effort chip");
    await run("document.querySelector('[data-slot=prompt-input-effort]').click(); return null");
    await until("return document.querySelector('[data-slot=effort-glow]')?.getAttribute('data-renderer') === 'gradient'", "the gradient glow");
    await expect.poll(() => run<string>("return getComputedStyle(document.querySelector('[data-slot=effort-glow]')).backgroundImage")).toContain("linear-gradient");
    realKeys("Escape");
  });
});
