// The launch page in Chromium against the control-plane stand-in: pickers and keys, a start that
// never runs twice, a refused start retried under the same key, the repository gate and a
// failed catalogue's fallback.
import { rmSync } from "node:fs";
import { resolve } from "node:path";

import { create } from "@bufbuild/protobuf";
import { Code, ConnectError } from "@connectrpc/connect";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { AgentDefinitionService, AgentDefinitionStatus, Harness, PermissionMode } from "../../web/api/gen/mirtolex/agents/v1/agents_pb.ts";
import {
  Provider,
  ProviderAuthMethod,
  ProviderConnectionMetadataSchema,
  ProviderConnectionOwnerScope,
  ProviderConnectionService,
  ProviderConnectionState,
  type ProviderConnectionMetadata,
} from "../../web/api/gen/mirtolex/byok/v1/byok_pb.ts";
import { GitHubIntegrationService, GitHubUserConnectionStatus } from "../../web/api/gen/mirtolex/github/v1/github_pb.ts";
import { RunService, RunStatus, type CreateRunRequest } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { SandboxService } from "../../web/api/gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import { startControlPlane, type ControlPlane } from "../../testing/control-plane/index.ts";
import { newWorld, seedSidebarWorld, serveWorld, type SidebarWorld } from "../sidebar/sidebar-world.ts";
import { Role } from "../../web/api/gen/mirtolex/identity/v1/identity_pb.ts";
import { serveFolder, type StaticServer } from "../ui/static-server.ts";
import { launchChromiumProfile } from "../support/chromium.ts";
import { buildTestPage } from "../support/test-page-build.ts";

const pageFolder = resolve("build/sidebar-page");

const agents = [
  { id: "ag-claude", name: "Claude helper", harness: Harness.CLAUDE_CODE, model: "", permissionMode: PermissionMode.AUTO, repoUrl: "git@github.com:acme/web.git" },
  { id: "ag-codex", name: "Codex helper", harness: Harness.CODEX, model: "", permissionMode: PermissionMode.ACCEPT_EDITS },
];

const catalog = [
  {
    harness: "claude-code",
    models: [
      { id: "sonnet-4-5", label: "Sonnet 4.5", isDefault: true, efforts: [], supportsPlanMode: true },
      { id: "opus-4-1", label: "Opus 4.1", isDefault: false, efforts: [{ id: "low", label: "Low" }, { id: "high", label: "High" }], defaultEffort: "high", supportsPlanMode: true },
      { id: "opus-4", label: "Opus 4", isDefault: false, efforts: [], supportsPlanMode: true },
    ],
  },
  { harness: "codex", models: [{ id: "gpt-5-codex", label: "GPT-5 Codex", isDefault: true, efforts: [], supportsPlanMode: false }] },
];

const webRepository = { id: "repo-web", fullName: "acme/web", defaultBranch: "main", htmlUrl: "https://github.com/acme/web" };

const account = (id: string, name: string, provider: Provider, authMethod: ProviderAuthMethod, ownerScope: ProviderConnectionOwnerScope) =>
  create(ProviderConnectionMetadataSchema, { id, name, provider, authMethod, ownerScope, state: ProviderConnectionState.ACTIVE });

interface Script {
  createRun: (request: CreateRunRequest) => Promise<void> | void;
  catalogFails: boolean;
  githubFailures: number;
  linked: boolean;
  accounts: ProviderConnectionMetadata[];
  attached: string[];
  allowPersonal: boolean;
  /** What GitHub answers for the user's connection and the eligible repositories. */
  connection: "active" | "expired" | "none";
  eligible: "listed" | "empty" | "no-installation";
}

describe("the launch page in Chromium", () => {
  let plane: ControlPlane;
  let server: StaticServer;
  let profile: string;
  let context: BrowserContext;
  let page: Page;
  let address: string;
  const script: Script = {
    createRun: () => {},
    catalogFails: false,
    githubFailures: 0,
    linked: true,
    connection: "active",
    eligible: "listed",
    accounts: [],
    attached: [],
    allowPersonal: true,
  };
  let created = 0;
  let world: SidebarWorld;

  const createRuns = () => plane.calls.filter((call) => call.method === "CreateRun").map((call) => call.request as CreateRunRequest);
  const taskBox = () => page.getByRole("textbox", { name: "Session task" });
  const startButton = () => page.getByRole("button", { name: "Start session" });

  async function openLaunchPage(): Promise<void> {
    // Each start begins without the tabs and drafts an earlier one left behind.
    if (page.url().startsWith(server.origin)) {
      await page.evaluate(() => {
        localStorage.clear();
        sessionStorage.clear();
      });
    }
    await page.goto(`${address}&path=${encodeURIComponent("/projects/p1")}`);
    try {
      await taskBox().waitFor({ timeout: 10_000 });
    } catch (failure) {
      throw new Error(`${String(failure)}; the page shows ${JSON.stringify(await page.evaluate(() => document.body.innerText))}`);
    }
  }

  beforeAll(async () => {
    await buildTestPage("e2e/sidebar/page/vite.config.ts");
    server = await serveFolder(pageFolder, "default-src 'self'; connect-src 'self' https://127.0.0.1:*; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
    plane = await startControlPlane({ allowedOrigins: [server.origin] });
    ({ profile, context, page } = await launchChromiumProfile("mzx-launch-", { width: 1280, height: 832 }));
    address = `${server.origin}/index.html?api=${encodeURIComponent(plane.origin)}&org=org_a`;
  });

  beforeEach(() => {
    plane.reset();
    world = newWorld();
    seedSidebarWorld(world);
    serveWorld(plane, world);
    script.createRun = () => {};
    script.catalogFails = false;
    script.githubFailures = 0;
    script.linked = true;
    script.connection = "active";
    script.eligible = "listed";
    script.accounts = [
      account("acct-claude", "My Claude key", Provider.ANTHROPIC, ProviderAuthMethod.ANTHROPIC_API_KEY, ProviderConnectionOwnerScope.USER),
      account("acct-openai", "My OpenAI key", Provider.OPENAI, ProviderAuthMethod.OPENAI_API_KEY, ProviderConnectionOwnerScope.USER),
    ];
    script.attached = [];
    script.allowPersonal = true;
    plane.handle(ProviderConnectionService, {
      listProviderConnections: (request) => ({
        connections: script.accounts.filter((entry) => request.includeOrganizationConnections || entry.ownerScope === ProviderConnectionOwnerScope.USER),
        nextPageToken: "",
      }),
      listProjectProviderConnections: () => ({ connections: script.accounts.filter((entry) => script.attached.includes(entry.id)), nextPageToken: "" }),
      getProjectProviderPolicy: (request) => ({ policy: { projectId: request.projectId, allowPersonal: script.allowPersonal, defaultConnectionId: "" } }),
      listUserProjectProviderDefaults: () => ({ connections: [] }),
      attachProviderConnectionToProject: (request) => {
        script.attached.push(request.connectionId);
        return { connection: script.accounts.find((entry) => entry.id === request.connectionId) };
      },
    });
    plane.handle(AgentDefinitionService, {
      listAgentDefinitions: (request) => ({
        agentDefinitions: agents.map((agent) => ({ ...agent, projectId: request.projectId, status: AgentDefinitionStatus.ACTIVE, version: 1n })),
        nextPageToken: "",
      }),
      getModelCatalog: () => {
        if (script.catalogFails) throw new ConnectError("catalogue down", Code.Unavailable);
        return { harnesses: catalog };
      },
    });
    plane.handle(GitHubIntegrationService, {
      getUserConnection: () => {
        if (script.connection === "none") throw new ConnectError("no connection", Code.NotFound);
        const status = script.connection === "active" ? GitHubUserConnectionStatus.ACTIVE : GitHubUserConnectionStatus.EXPIRED;
        return { connection: { id: "conn-1", login: "ada", status } };
      },
      listEligibleRepositories: () => {
        if (script.eligible === "no-installation") {
          throw new ConnectError("github integration: active organization installation required", Code.FailedPrecondition);
        }
        const linkId = script.linked ? "link-web" : "";
        const repositories = script.eligible === "listed" ? [{ ...webRepository, linkedToProject: script.linked, projectRepositoryLinkId: linkId }] : [];
        return { repositories, nextPageToken: "" };
      },
      listProjectRepositoryLinks: () => {
        if (script.githubFailures > 0) {
          script.githubFailures -= 1;
          throw new ConnectError("github is down", Code.Unavailable);
        }
        return { links: script.linked ? [{ id: "link-web", projectId: "p1", repository: webRepository }] : [], nextPageToken: "" };
      },
      listRepositoryBranches: () => ({ branches: [{ name: "main", isDefault: true }, { name: "fix/login", isDefault: false }], nextPageToken: "" }),
      listRepositoryPullRequests: () => ({
        pullRequests: [{ number: 42n, title: "Faster login", headRef: "fix/login", authorLogin: "ada", draft: true }],
        nextPageToken: "",
      }),
    });
    plane.handle(SandboxService, { listSandboxes: () => ({ sandboxes: [], nextPageToken: "" }) });
    const runs = new Map<string, string>();
    plane.handle(RunService, {
      createRun: async (request) => {
        await script.createRun(request);
        const id = runs.get(request.clientRequestId) ?? `r-new-${++created}`;
        runs.set(request.clientRequestId, id);
        return { run: { id, projectId: request.projectId, regionCode: "us", status: RunStatus.QUEUED } };
      },
    });
  });

  afterAll(async () => {
    await context?.close();
    await server?.close();
    await plane?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("picks an agent, a model by mod+/, full access and plan mode, then starts after a refusal", async () => {
    let refused = false;
    script.createRun = () => {
      if (refused) return;
      refused = true;
      throw new ConnectError("plan limit reached for this project", Code.ResourceExhausted);
    };
    await openLaunchPage();
    await expect.poll(() => page.getByRole("heading", { level: 1 }).textContent()).toBe("What should the agent work on in Web console?");
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Session task");

    await page.getByRole("button", { name: "Agent: Claude helper" }).click();
    await page.getByRole("menuitemradio", { name: /Codex helper/ }).click();
    await page.getByRole("button", { name: "Agent: Codex helper" }).waitFor();
    await page.getByRole("button", { name: "Agent: Codex helper" }).click();
    await page.getByRole("menuitemradio", { name: /Claude helper/ }).click();

    await taskBox().click();
    await page.keyboard.press("Control+Slash");
    await page.getByRole("radio", { name: /Opus 4\.1/ }).click();
    await page.getByRole("button", { name: "Model: Opus 4.1" }).waitFor();

    await page.getByRole("button", { name: "Session settings" }).click();
    await page.getByRole("menuitem", { name: /Permissions/ }).click();
    await page.getByRole("menuitemradio", { name: /Full access/ }).click();
    await page.getByRole("button", { name: "Session settings: Full access" }).waitFor();

    await taskBox().fill("Make the build green");
    await taskBox().focus();
    await page.keyboard.press("Shift+Tab");
    await expect.poll(() => page.locator("form[data-plan-mode]").count()).toBe(1);

    await page.keyboard.press("Enter");
    await page.getByRole("alert").filter({ hasText: "plan limit reached for this project" }).waitFor();
    await expect.poll(() => taskBox().inputValue()).toBe("Make the build green");

    await startButton().click();
    await page.locator('[data-slot=run-detail][data-run-id="r-new-1"]').waitFor();
    const [first, second] = createRuns();
    expect(second!.clientRequestId).toBe(first!.clientRequestId);
    expect(second).toMatchObject({
      agentDefinitionId: "ag-claude",
      initialPrompt: "Make the build green",
      model: "opus-4-1",
      effort: "",
      initialMode: "plan",
      permissionMode: PermissionMode.BYPASS_PERMISSIONS,
      sourceType: "desktop",
    });
  });

  it("starts once for a double click and for a double Enter", async () => {
    script.createRun = () => new Promise((done) => setTimeout(done, 400));
    await openLaunchPage();
    await taskBox().fill("Only once, please");
    await startButton().dblclick();
    await page.locator("[data-slot=run-detail]").waitFor();
    expect(createRuns()).toHaveLength(1);

    await openLaunchPage();
    await taskBox().fill("Only once again");
    await taskBox().focus();
    await page.keyboard.press("Enter");
    await page.keyboard.press("Enter");
    await page.locator("[data-slot=run-detail]").waitFor();
    expect(createRuns()).toHaveLength(2);
  });

  it("blocks the start while GitHub cannot be reached, until a retry succeeds", async () => {
    script.githubFailures = 1;
    await openLaunchPage();
    await page.getByText("We couldn't reach GitHub. Try again.").waitFor();
    await taskBox().fill("Needs the repository");
    await taskBox().press("Enter");
    expect(createRuns()).toHaveLength(0);
    await page.getByRole("button", { name: "Retry check" }).click();
    await expect.poll(() => page.getByText("We couldn't reach GitHub. Try again.").count()).toBe(0);
    await taskBox().press("Enter");
    await page.locator("[data-slot=run-detail]").waitFor();
    expect(createRuns()).toHaveLength(1);
  });

  it.each([
    ["no GitHub connection", { connection: "none" }, "Connect your GitHub account to start a session on this repository."],
    ["an expired connection", { connection: "expired" }, "Connect your GitHub account to start a session on this repository."],
    ["no GitHub App installation", { eligible: "no-installation" }, "Ask an organization admin to install the Mirtolex GitHub App."],
    [
      "the agent's repository out of the user's reach",
      { linked: false, eligible: "empty" },
      "You no longer have access to this agent's repository. Link it to the project again or check your GitHub access.",
    ],
    ["the agent's repository not linked to the project", { linked: false }, "A project administrator must link the selected repository before this session can start."],
  ] as const)("blocks the start on %s", async (_name, github, sentence) => {
    Object.assign(script, github);
    await openLaunchPage();
    await page.getByText(sentence).waitFor();
    await taskBox().fill("Needs the repository");
    await taskBox().press("Enter");
    expect(createRuns()).toHaveLength(0);
  });

  it("toggles the context panel by its key and keeps its layout across a reload", async () => {
    const key = "mirtolex.console.launch-panes.v1";
    const contextWidth = () => page.evaluate(() => Math.round(document.getElementById("launch-context")?.getBoundingClientRect().width ?? -1));
    const stored = () => page.evaluate((name) => JSON.parse(localStorage.getItem(name) ?? "null")?.context ?? null, key);
    await openLaunchPage();
    expect(await contextWidth()).toBe(0);

    await page.keyboard.press("Control+Alt+KeyB");
    await expect.poll(contextWidth).toBe(280);
    await expect.poll(stored).toEqual({ open: true, width: 280 });
    await page.getByText("acme/web").last().waitFor();

    await page.evaluate((name) => localStorage.setItem(name, JSON.stringify({ inspector: { open: false, width: 480 }, context: { open: true, width: 360 } })), key);
    await page.reload();
    await taskBox().waitFor();
    await expect.poll(contextWidth).toBe(360);
    await page.getByRole("separator", { name: "Resize context panel" }).dblclick();
    await expect.poll(contextWidth).toBe(280);
    await expect.poll(stored).toEqual({ open: true, width: 280 });

    await taskBox().focus();
    await page.keyboard.press("Control+Alt+KeyB");
    await expect.poll(stored).toEqual({ open: false, width: 280 });
    await page.reload();
    await taskBox().waitFor();
    expect(await contextWidth()).toBe(0);
  });

  it("switches the agent by picking another harness's model, under the stricter mode", async () => {
    await openLaunchPage();
    await page.getByRole("button", { name: "Session settings" }).click();
    await page.getByRole("menuitem", { name: /Permissions/ }).click();
    await page.getByRole("menuitemradio", { name: /Full access/ }).click();
    await page.getByRole("button", { name: "Session settings: Full access" }).waitFor();

    await taskBox().focus();
    await page.keyboard.press("Control+Slash");
    const toolbar = page.getByRole("toolbar", { name: "Agents" });
    await expect.poll(() => toolbar.getByRole("button").evaluateAll((buttons) => buttons.map((button) => button.getAttribute("aria-label")))).toEqual([
      "Favorites",
      "Claude Code · My Claude key",
      "Codex · My OpenAI key",
    ]);
    const footer = page.locator("[data-slot=model-picker-footer]");
    await expect.poll(() => footer.textContent()).toBe("Runs Claude helper on My Claude key");
    expect(await page.getByRole("group", { name: "Codex" }).count()).toBe(0);
    await toolbar.getByRole("button", { name: "Codex · My OpenAI key" }).click();
    // The harness's default row is highlighted and takes the keys.
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("data-value"))).toBe("codex:gpt-5-codex");
    await expect.poll(() => footer.textContent()).toBe("Switches agent to Codex helper on My OpenAI key · Codex");
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Agent: Codex helper" }).waitFor();
    await page.getByRole("button", { name: "Model: GPT-5 Codex" }).waitFor();
    expect(await page.getByRole("button", { name: "Session settings: Full access" }).count()).toBe(0);

    await taskBox().fill("Port the parser");
    await startButton().click();
    await page.locator("[data-slot=run-detail]").waitFor();
    expect(createRuns()[0]).toMatchObject({ agentDefinitionId: "ag-codex", model: "gpt-5-codex", permissionMode: PermissionMode.ACCEPT_EDITS });
  });

  it("keeps a starred model among the favourites across a reload and picks it from there", async () => {
    const favorites = () => page.evaluate(() => JSON.parse(localStorage.getItem("mirtolex.composer.model-favorites") ?? "null"));
    await openLaunchPage();
    await taskBox().focus();
    await page.keyboard.press("Control+Slash");
    const showFavorites = () => page.getByRole("toolbar", { name: "Agents" }).getByRole("button", { name: "Favorites" }).click();
    await showFavorites();
    await page.getByText("Star a model to keep it here.").waitFor();
    await page.getByRole("toolbar", { name: "Agents" }).getByRole("button", { name: /^Claude Code/ }).click();
    await page.getByRole("button", { name: "Add Opus 4.1 to favorites" }).click();
    await expect.poll(favorites).toEqual(["claude-code:opus-4-1"]);
    await showFavorites();
    await page.getByRole("group", { name: "Favorites" }).waitFor();

    await page.reload();
    await taskBox().waitFor();
    await taskBox().focus();
    await page.keyboard.press("Control+Slash");
    // The chosen default is no favourite: the picker opens on the agent's harness.
    await page.getByRole("group", { name: "Claude Code" }).waitFor();
    expect(await page.getByRole("group", { name: "Favorites" }).count()).toBe(0);
    await showFavorites();
    const favoritesGroup = page.getByRole("group", { name: "Favorites" });
    await expect.poll(() => favoritesGroup.getByRole("radio").count()).toBe(1);
    await favoritesGroup.getByRole("radio", { name: /Opus 4\.1/ }).click();
    await page.getByRole("button", { name: "Model: Opus 4.1" }).waitFor();

    // A favourite chosen: the picker opens on the favourites.
    await page.keyboard.press("Control+Slash");
    await favoritesGroup.getByRole("button", { name: "Remove Opus 4.1 from favorites" }).click();
    await expect.poll(favorites).toEqual([]);
    expect(await page.getByRole("group", { name: "Favorites" }).count()).toBe(0);
    await page.getByText("Star a model to keep it here.").waitFor();
  });

  it("folds an older model of a family under its toggle until it is the chosen one", async () => {
    await openLaunchPage();
    await taskBox().focus();
    await page.keyboard.press("Control+Slash");
    const claude = page.getByRole("group", { name: "Claude Code" });
    const toggle = claude.getByRole("button", { name: "Older models (1)" });
    await expect.poll(() => claude.getByRole("radio").evaluateAll((rows) => rows.map((row) => row.getAttribute("aria-label")))).toEqual(["Sonnet 4.5", "Opus 4.1"]);
    await expect.poll(() => toggle.getAttribute("aria-expanded")).toBe("false");
    await toggle.click();
    await claude.getByRole("radio", { name: "Opus 4", exact: true }).click();
    await page.getByRole("button", { name: "Model: Opus 4" }).waitFor();

    await page.keyboard.press("Control+Slash");
    expect(await claude.getByRole("button", { name: /Older models/ }).count()).toBe(0);
    await expect.poll(() => claude.getByRole("radio", { name: "Opus 4", exact: true }).getAttribute("aria-checked")).toBe("true");
    await page.getByRole("searchbox", { name: "Search all models" }).fill("no such model");
    await page.getByText("No models match.").waitFor();
  });

  /** The Codex agent picked, with only an organisation account the project lacks and no personal ones allowed. */
  const openOnTeamAccountOnly = async () => {
    script.allowPersonal = false;
    script.accounts = [account("acct-team", "Team OpenAI", Provider.OPENAI, ProviderAuthMethod.OPENAI_API_KEY, ProviderConnectionOwnerScope.ORGANIZATION)];
    await openLaunchPage();
    await page.getByRole("button", { name: "Agent: Claude helper" }).click();
    await page.getByRole("menuitemradio", { name: /Codex helper/ }).click();
  };

  it("asks an admin without account rights to have an account added, and offers no Add", async () => {
    await openOnTeamAccountOnly();
    await page.getByText("Ask an organization admin to add a Codex AI account to this project.").waitFor();
    await page.getByRole("button", { name: "Session settings" }).click();
    await page.getByRole("menuitem", { name: /AI account.*Account required/ }).click();
    await page.getByText("Not added to this project").waitFor();
    expect(await page.getByRole("button", { name: "Add Team OpenAI to this project" }).count()).toBe(0);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    await taskBox().fill("No account yet");
    await taskBox().press("Enter");
    expect(createRuns()).toHaveLength(0);
  });

  it("adds the organisation's account to the project from the AI account menu, then starts on it", async () => {
    world.role = Role.OWNER;
    await openOnTeamAccountOnly();
    await page.getByText("Your organization has a Codex AI account, but it isn't added to this project.").waitFor();

    await page.getByRole("button", { name: "Session settings" }).click();
    await page.getByRole("menuitem", { name: /AI account/ }).click();
    await page.getByRole("button", { name: "Add Team OpenAI to this project" }).click();
    await expect.poll(() => plane.calls.filter((call) => call.method === "AttachProviderConnectionToProject").length).toBe(1);
    await expect.poll(() => page.getByText("Your organization has a Codex AI account, but it isn't added to this project.").count()).toBe(0);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");

    await taskBox().fill("Use the team key");
    await startButton().click();
    await page.locator("[data-slot=run-detail]").waitFor();
    expect(createRuns()[0]).toMatchObject({ agentDefinitionId: "ag-codex", providerConnectionId: "acct-team" });
  });

  it("adds the organisation's account from the model picker's accounts view, and returns to the models on choosing it", async () => {
    world.role = Role.OWNER;
    await openOnTeamAccountOnly();
    await taskBox().focus();
    await page.keyboard.press("Control+Slash");
    await page.getByRole("toolbar", { name: "Agents" }).getByRole("button", { name: "Codex · No account" }).waitFor();
    const codex = page.getByRole("group", { name: "Codex" });
    await expect.poll(() => page.locator("[data-slot=model-picker-footer]").textContent()).toBe("Runs Codex helper · No AI account yet");
    await codex.getByRole("button", { name: "Connect" }).click();

    const accounts = page.getByRole("radiogroup", { name: "AI account for Codex" });
    await accounts.getByRole("button", { name: "Add Team OpenAI to this project" }).click();
    await expect.poll(() => plane.calls.filter((call) => call.method === "AttachProviderConnectionToProject").map((call) => call.request)).toMatchObject([
      { projectId: "p1", connectionId: "acct-team" },
    ]);
    await accounts.getByRole("group", { name: "Organization accounts" }).getByRole("radio", { name: /Team OpenAI/ }).click();
    await codex.getByRole("button", { name: "Change" }).waitFor();
    await expect.poll(() => page.locator("[data-slot=model-picker-footer]").textContent()).toBe("Runs Codex helper on Team OpenAI");
    await codex.getByRole("button", { name: "Change" }).click();
    await page.getByRole("button", { name: "Back to models" }).click();
    await codex.getByRole("radio", { name: /GPT-5 Codex/ }).click();

    await taskBox().fill("Use the team key");
    await startButton().click();
    await page.locator("[data-slot=run-detail]").waitFor();
    expect(createRuns()[0]).toMatchObject({ agentDefinitionId: "ag-codex", providerConnectionId: "acct-team" });
  });

  it("keeps the unstarted task across a reload and forgets it once the session starts", async () => {
    const draft = () => page.evaluate(() => sessionStorage.getItem("mirtolex:session-draft:p1:ag-claude"));
    await openLaunchPage();
    await taskBox().fill("Half-written task");
    await expect.poll(draft).toBe("Half-written task");
    await page.reload();
    await taskBox().waitFor();
    await expect.poll(() => taskBox().inputValue()).toBe("Half-written task");

    await startButton().click();
    await page.locator("[data-slot=run-detail]").waitFor();
    expect(await draft()).toBeNull();
    await page.goto(`${address}&path=${encodeURIComponent("/projects/p1")}`);
    await taskBox().waitFor();
    await expect.poll(() => taskBox().inputValue()).toBe("");
  });

  it("keeps the page working on an empty catalogue when the catalogue fails", async () => {
    script.catalogFails = true;
    await openLaunchPage();
    await page.getByRole("button", { name: "Model: Agent default" }).waitFor();
    await taskBox().fill("Without a catalogue");
    await startButton().click();
    await page.locator("[data-slot=run-detail]").waitFor();
    expect(createRuns()[0]!.model).toBe("");
  });

  it("starts on the agent's linked repository from a picked pull request", async () => {
    await openLaunchPage();
    await expect.poll(() => page.locator("[data-slot=launch-repository]").textContent()).toBe("acme/web");
    await page.getByRole("button", { name: "Start from: main" }).click();
    const pull = page.getByRole("option", { name: /Faster login/ });
    await pull.waitFor();
    // The pull request's head branch is not listed again under the branches.
    expect(await page.getByRole("option", { name: "fix/login" }).count()).toBe(0);
    await pull.click();
    await page.getByRole("button", { name: "Start from: #42" }).waitFor();
    await taskBox().fill("Review the login change");
    await startButton().click();
    await page.locator("[data-slot=run-detail]").waitFor();
    expect(createRuns()[0]).toMatchObject({
      repositorySelection: { primaryProjectRepositoryLinkId: "link-web", additionalProjectRepositoryLinkIds: [], blankWorkspace: false },
      createFrom: { source: { case: "pullRequestNumber", value: 42n } },
    });
  });
});
