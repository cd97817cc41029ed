// The launch composer's rules: what the choices on the page turn into, and what blocks a start.
import type { AgentModel, CatalogModel, ModelCatalog, SandboxDetail } from "../../api/models/page-records.ts";
import { sandboxChoices, sandboxSize, sandboxSizeLabel, type SandboxChoice } from "../../api/models/sandbox-choices.ts";
import { modelDisplayName } from "../composer/model-display-name.ts";
import { integrationState, normalizeRepositoryUrl, repositoryMatches, type IntegrationStatus, type RepositoriesWithConnection } from "../run/github-context.ts";
import type { PlanSummary } from "./plan-summary.ts";

export type LaunchPermissionMode = "default" | "accept-edits" | "auto" | "bypass-permissions";

const STRICTNESS: readonly LaunchPermissionMode[] = ["default", "accept-edits", "auto", "bypass-permissions"];

/** Any value outside the four modes reads "default". */
export function permissionModeOf(mode: string | null | undefined): LaunchPermissionMode {
  return (STRICTNESS as readonly string[]).includes(mode ?? "") ? (mode as LaunchPermissionMode) : "default";
}

/** The stricter of two modes: the one that asks more. */
export function stricterMode(a: string, b: string): LaunchPermissionMode {
  const [first, second] = [permissionModeOf(a), permissionModeOf(b)];
  return STRICTNESS.indexOf(first) <= STRICTNESS.indexOf(second) ? first : second;
}

/** The mode after an agent change: the agent's, or the stricter one when the user chose a mode. */
export function modeAfterAgentChange(chosen: string | null, nextAgentMode: string): LaunchPermissionMode {
  return chosen === null ? permissionModeOf(nextAgentMode) : stricterMode(chosen, nextAgentMode);
}

/** The agent that runs a model of another harness: the first whose configured model is that id, else the first of the harness. */
export function agentForModel<T extends Pick<AgentModel, "harness" | "model">>(agents: readonly T[], harness: string, modelId: string): T | undefined {
  const ofHarness = agents.filter((agent) => agent.harness === harness);
  const wanted = modelId.trim().toLowerCase();
  return ofHarness.find((agent) => agent.model.trim().toLowerCase() === wanted) ?? ofHarness[0];
}

/** A model picker key, "{harness}:{model id}", split back; the model id may itself hold colons. */
export function splitModelKey(key: string): { harness: string; modelId: string } {
  const at = key.indexOf(":");
  return at < 0 ? { harness: "", modelId: key } : { harness: key.slice(0, at), modelId: key.slice(at + 1) };
}

// ---- sandboxes

export interface SandboxContext {
  readonly regionCode: string;
  /** The organisation has a custom spec. */
  readonly customSpec: boolean;
  readonly defaultPreset: string;
}

/** The size the agent wants: its default size when known, the plan's preset when unspecified. */
export function wantedSize(agent: Pick<AgentModel, "defaultResources"> | undefined, context: SandboxContext): string {
  if (context.customSpec) return "";
  const size = agent?.defaultResources?.size ?? "unspecified";
  if (size === "unspecified") return sandboxSize(context.defaultPreset) ? context.defaultPreset.trim().toLowerCase() : "";
  return sandboxSize(size) ? size : "";
}

const READY_HEARTBEAT = "ready";

function startedAtOf(sandbox: SandboxDetail): number {
  const time = Date.parse(sandbox.startedAt);
  return Number.isFinite(time) ? time : Number.NEGATIVE_INFINITY;
}

/** The most recently started fitting sandbox; "" for a new one. */
export function autoPickSandbox(choices: readonly SandboxChoice[], wanted: string, context: SandboxContext): string {
  const region = context.regionCode.trim();
  let best: SandboxDetail | undefined;
  for (const choice of choices) {
    const { sandbox } = choice;
    if (choice.disabledReason !== undefined) continue;
    if (sandbox.status !== "running" || sandbox.lastHeartbeatStatus !== READY_HEARTBEAT || sandbox.harnessOutdated) continue;
    if (region !== "" && sandbox.regionCode.trim() !== region) continue;
    if (wanted !== "" && sandbox.resourceSize.trim().toLowerCase() !== wanted) continue;
    if (context.customSpec && !sandbox.instanceClass) continue;
    if (!best || startedAtOf(sandbox) > startedAtOf(best)) best = sandbox;
  }
  return best?.id ?? "";
}

/** Whether the picked sandbox can stay when the agent changes. */
export function sandboxStaysCompatible(picked: string, choices: readonly SandboxChoice[], wanted: string, context: SandboxContext): boolean {
  if (picked === "") return true;
  const choice = choices.find((candidate) => candidate.sandbox.id === picked);
  if (!choice) return true;
  const { sandbox } = choice;
  if (context.customSpec && sandbox.standbySpare && !sandbox.instanceClass) return false;
  return wanted === "" || sandbox.resourceSize.trim().toLowerCase() === wanted;
}

export function launchSandboxChoices(sandboxes: readonly SandboxDetail[], requested: string, context: SandboxContext): SandboxChoice[] {
  return sandboxChoices(sandboxes, { openedFor: requested, regionCode: context.regionCode, customSpec: context.customSpec });
}

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** The sandbox's name, with its size when another listed sandbox has the same name. */
export function sandboxLabel(sandbox: SandboxDetail, listed: readonly SandboxDetail[]): string {
  const name = sandbox.displayName.trim() || "Unnamed sandbox";
  const size = sandbox.resourceSize.trim();
  const twin = listed.some((other) => other.id !== sandbox.id && (other.displayName.trim() || "Unnamed sandbox") === name);
  if (!twin || ((size === "" || size === "unspecified") && !sandbox.instanceClass)) return name;
  return `${name} · ${sandboxSizeLabel(sandbox) || capitalised(size)}`;
}

// ---- AI accounts

export interface LaunchAccount {
  readonly id: string;
  readonly name: string;
  readonly ownerScope: "user" | "organization";
  /** Harnesses the account can run. */
  readonly harnesses: readonly string[];
}

export interface AccountInputs {
  readonly harness: string;
  readonly accounts: readonly LaunchAccount[];
  readonly selected: string;
  readonly agentAccount: string;
  readonly projectDefault: string;
  readonly personalDefaults: readonly string[];
  readonly allowPersonal: boolean;
  /** Account readiness has loaded. */
  readonly loaded: boolean;
}

export interface AccountResolution {
  readonly compatible: readonly LaunchAccount[];
  readonly effectiveDefault: string;
  readonly resolved: string;
  /** The id the request carries; absent when the control plane chooses. */
  readonly requestAccount: string | undefined;
  readonly ready: boolean;
}

export function resolveAccount(input: AccountInputs): AccountResolution {
  const compatible = input.accounts.filter((account) => account.harnesses.includes(input.harness));
  const known = (id: string) => (id !== "" && compatible.some((account) => account.id === id) ? id : "");
  const selected = known(input.selected);
  const agentAccount = known(input.agentAccount);
  const projectDefault = known(input.projectDefault);
  const personal = input.allowPersonal ? input.personalDefaults.map(known).filter((id) => id !== "") : [];
  const sole = compatible.length === 1 ? compatible[0]!.id : "";
  const organisation = compatible.filter((account) => account.ownerScope === "organization");
  const soleOrganisation = organisation.length === 1 ? organisation[0]!.id : "";
  const firstPersonal = personal.length > 1 ? "" : (personal[0] ?? "");
  const effectiveDefault = agentAccount || firstPersonal || projectDefault || soleOrganisation || sole;
  const resolved = selected || effectiveDefault;
  const controlPlaneChooses = agentAccount !== "" || personal.length > 0 || projectDefault !== "";
  const requestAccount = selected !== "" ? selected : controlPlaneChooses ? undefined : sole || undefined;
  const ready = !input.loaded || input.harness === "acp" || resolved !== "";
  return { compatible, effectiveDefault, resolved, requestAccount, ready };
}

// ---- model and effort

export function catalogModels(catalog: ModelCatalog, harness: string): readonly CatalogModel[] {
  return catalog[harness] ?? [];
}

function findModel(models: readonly CatalogModel[], id: string): CatalogModel | undefined {
  const key = id.trim().toLowerCase();
  return key === "" ? undefined : models.find((model) => model.id.toLowerCase() === key);
}

export interface DefaultModel {
  readonly id: string;
  readonly model: CatalogModel | undefined;
}

/** The agent's configured model, else the catalogue default among the available, else the first. */
export function defaultModel(agent: Pick<AgentModel, "model">, models: readonly CatalogModel[], unavailable: ReadonlySet<string>): DefaultModel {
  const configured = agent.model.trim();
  if (configured !== "") {
    const model = findModel(models, configured);
    return { id: model?.id ?? configured, model };
  }
  const available = models.filter((model) => !unavailable.has(model.id));
  const model = available.find((candidate) => candidate.isDefault) ?? available[0];
  return { id: model?.id ?? "", model };
}

/** The model id the request carries: the override, the default when the agent has none, else none. */
export function requestModel(agent: Pick<AgentModel, "model">, override: string, fallback: DefaultModel): string | undefined {
  if (override !== "") return override;
  if (agent.model.trim() === "" && fallback.id !== "") return fallback.id;
  return undefined;
}

export function modelLabel(id: string, models: readonly CatalogModel[]): string {
  const model = findModel(models, id);
  if (model?.label) return model.label;
  return id.trim() === "" ? "Agent default" : modelDisplayName(id) || "Agent default";
}

/** The agent's own Claude Code effort, only for that harness. */
export function agentConfiguredEffort(agent: Pick<AgentModel, "harness" | "settings">): string {
  if (agent.harness !== "claude-code") return "";
  const value = (agent.settings as { claude_code?: { effort?: unknown } }).claude_code?.effort;
  return typeof value === "string" ? value.trim() : "";
}

export interface EffortState {
  readonly levels: readonly { readonly id: string; readonly label: string }[];
  readonly current: string;
  readonly recommended: string;
}

export function effortState(model: CatalogModel | undefined, chosen: string, agentEffort: string): EffortState {
  const levels = model?.efforts ?? [];
  const offered = (id: string) => id !== "" && levels.some((level) => level.id === id);
  const recommended = offered(model?.defaultEffort ?? "") ? model!.defaultEffort : "";
  const current = [chosen, agentEffort, recommended].find(offered) ?? levels[0]?.id ?? "";
  return { levels, current, recommended };
}

export interface EffortRouting {
  /** Sent to the control plane. */
  readonly request: string | undefined;
  /** Kept for the new session to apply once its channel is ready. */
  readonly stored: string | undefined;
}

/** Only Claude Code takes the effort at start; other harnesses get it from the session. */
export function routeEffort(harness: string, chosen: string, state: EffortState, agentEffort: string): EffortRouting {
  if (harness === "claude-code") {
    if (chosen !== "") return { request: chosen, stored: undefined };
    if (agentEffort !== "" && state.current !== "" && state.current !== agentEffort) return { request: state.current, stored: undefined };
    return { request: undefined, stored: undefined };
  }
  return { request: undefined, stored: chosen !== "" ? chosen : undefined };
}

// ---- repositories

export interface LaunchRepository {
  readonly id: string;
  readonly fullName: string;
  readonly htmlUrl: string;
  readonly defaultBranch: string;
  /** The project link; empty when the repository is not linked to the project. */
  readonly linkId: string;
}

export { normalizeRepositoryUrl };

export function agentRepository(agent: Pick<AgentModel, "repoUrl">, repositories: readonly LaunchRepository[]): LaunchRepository | undefined {
  if (normalizeRepositoryUrl(agent.repoUrl) === "") return undefined;
  return repositories.find((repository) => repositoryMatches(repository, agent.repoUrl));
}

/** The repository's name from an agent's URL: its last path segment without ".git". */
export function repositoryNameFromUrl(url: string): string {
  const segments = url.trim().replace(/\/+$/, "").split(/[/:]/);
  return (segments.at(-1) ?? "").replace(/\.git$/, "");
}

export type GateState = IntegrationStatus;

/** The gate of the primary repository's web URL, else the agent's repository URL; no URL is ready. */
export function repositoryGate(agent: Pick<AgentModel, "repoUrl"> | undefined, primary: LaunchRepository | undefined, github: RepositoriesWithConnection): GateState {
  return integrationState(primary?.htmlUrl || agent?.repoUrl || "", github).status;
}

export const GateSentences: Readonly<Record<Exclude<GateState, "ready">, string>> = {
  "needs-installation": "Ask an organization admin to install the Mirtolex GitHub App.",
  disconnected: "Connect your GitHub account to start a session on this repository.",
  unavailable: "We couldn't reach GitHub. Try again.",
  "relink-required": "You no longer have access to this agent's repository. Link it to the project again or check your GitHub access.",
};

export const LaunchTexts = {
  noAgentGate: "Create an agent before starting a session.",
  noActiveAgent: "No active agent is available for this project.",
  unlinked: "A project administrator must link the selected repository before this session can start.",
  unlinkedAtStart: "A selected repository is not linked to this project yet. Link it in the web console first.",
  noRepositoryHint: "To work on a repository, set one in the agent's settings.",
  chooseRepository: "Choose a repository to start",
  retryCheck: "Retry check",
  limitReached: "This project is running as many sessions as your plan allows. Stop one or upgrade your plan to start another.",
  limitTooltip: "Stop a running session or upgrade your plan before starting another.",
  startSession: "Start session",
  unreachable: "Mirtolex couldn't be reached. Your prompt is still here; try again.",
  projectNotFound: "Project not found.",
  agentNotFound: "Agent not found.",
  emptyObjective: "Review the attached files",
  heading: (name: string) => (name.trim() === "" ? "What should the agent work on?" : `What should the agent work on in ${name}?`),
  customSpec: (spec: string) => `New sandboxes use your organization's custom spec from Mirtolex: ${spec}.`,
} as const;

// ---- limits

export const REPOSITORY_LIMIT = 1;

export function concurrentLimit(plan: PlanSummary | null): number | null {
  const limit = plan?.concurrentRunsPerProject;
  return limit?.kind === "finite" && limit.value !== undefined ? limit.value : null;
}

export function runningCount(plan: PlanSummary | null): number {
  return Math.max(0, Math.floor(plan?.projectUsage.concurrentRunCount ?? 0));
}

export function atSessionLimit(plan: PlanSummary | null): boolean {
  const limit = concurrentLimit(plan);
  return limit !== null && runningCount(plan) >= limit;
}

export interface SlotMeter {
  readonly limit: number;
  readonly running: number;
  /** Segments drawn; 0 draws a bar of running / limit instead. */
  readonly segments: number;
  readonly left: string;
  readonly count: string;
}

export const SLOT_METER_LABEL = "Sessions running in this project";

export function slotMeter(plan: PlanSummary | null, locale?: string): SlotMeter | null {
  const limit = concurrentLimit(plan);
  if (limit === null) return null;
  const running = Math.min(limit, runningCount(plan));
  if (running < Math.ceil(0.8 * limit)) return null;
  const remaining = limit - running;
  const format = new Intl.NumberFormat(locale);
  const left = remaining === 0 ? "No slots left" : remaining === 1 ? "Last slot" : `${format.format(remaining)} slots left`;
  return { limit, running, segments: limit <= 10 ? limit : 0, left, count: `${format.format(running)} of ${format.format(limit)} running` };
}

function upToThreeDecimals(value: number): string {
  return String(Math.round(value * 1000) / 1000);
}

export function customSpecText(spec: NonNullable<PlanSummary["customSandboxSpec"]>): string {
  const kind = spec.instanceClassName.trim() || spec.instanceClass.trim();
  const cpu = upToThreeDecimals(spec.cpuMillicores / 1000);
  const memory = upToThreeDecimals(spec.memoryMib / 1024);
  return `${cpu} vCPU / ${memory} GiB memory · ${upToThreeDecimals(spec.storageGib)} GiB storage · ${kind}`;
}

// ---- can start and notices

export interface StartInputs {
  readonly agent: AgentModel | undefined;
  readonly task: string;
  readonly gate: GateState;
  readonly repositories: readonly LaunchRepository[];
  readonly knownRepositoryIds: ReadonlySet<string>;
  readonly repositoryNeeded: boolean;
  readonly accountReady: boolean;
  readonly plan: PlanSummary | null;
  readonly pending: boolean;
}

function repositoriesPass(input: StartInputs): boolean {
  if (input.gate !== "ready") return false;
  if (!input.repositories.every((repository) => input.knownRepositoryIds.has(repository.id))) return false;
  if (input.repositoryNeeded && input.repositories.length === 0) return false;
  if (input.repositories.length > REPOSITORY_LIMIT) return false;
  return input.repositories.every((repository) => repository.linkId !== "");
}

export function canStart(input: StartInputs): boolean {
  return (
    input.agent !== undefined &&
    input.task.trim() !== "" &&
    repositoriesPass(input) &&
    input.accountReady &&
    !atSessionLimit(input.plan) &&
    !input.pending
  );
}

export type LaunchNotice =
  | { readonly kind: "slot-meter"; readonly meter: SlotMeter }
  | { readonly kind: "custom-spec"; readonly text: string }
  | { readonly kind: "limit"; readonly text: string }
  | { readonly kind: "start-error"; readonly text: string }
  | { readonly kind: "account-error"; readonly text: string }
  | { readonly kind: "gate"; readonly text: string; readonly retry: boolean }
  | { readonly kind: "account"; readonly text: string }
  | { readonly kind: "repository-link"; readonly text: string };

export interface NoticeInputs {
  readonly plan: PlanSummary | null;
  readonly hasAgent: boolean;
  readonly gate: GateState;
  readonly startError: string;
  readonly accountError: string;
  /** The account notice, empty when the account is ready. */
  readonly accountNotice: string;
  readonly unlinkedRepository: boolean;
  readonly locale?: string;
}

export function launchNotices(input: NoticeInputs): LaunchNotice[] {
  const notices: LaunchNotice[] = [];
  const meter = slotMeter(input.plan, input.locale);
  if (meter) notices.push({ kind: "slot-meter", meter });
  const spec = input.plan?.customSandboxSpec;
  if (spec) notices.push({ kind: "custom-spec", text: LaunchTexts.customSpec(customSpecText(spec)) });
  if (atSessionLimit(input.plan)) notices.push({ kind: "limit", text: LaunchTexts.limitReached });
  if (input.startError !== "") notices.push({ kind: "start-error", text: input.startError });
  if (input.accountError !== "") notices.push({ kind: "account-error", text: input.accountError });
  if (!input.hasAgent) notices.push({ kind: "gate", text: LaunchTexts.noActiveAgent, retry: false });
  else if (input.gate !== "ready") notices.push({ kind: "gate", text: GateSentences[input.gate], retry: input.gate === "unavailable" });
  if (input.accountNotice !== "") notices.push({ kind: "account", text: input.accountNotice });
  if (input.unlinkedRepository) notices.push({ kind: "repository-link", text: LaunchTexts.unlinked });
  return notices;
}

// ---- mascot mood

export type MascotMood = "idle" | "working" | "waiting" | "asleep" | "celebrate";

export function projectMood(groups: readonly string[]): MascotMood {
  if (groups.includes("needs_you")) return "waiting";
  if (groups.includes("working")) return "working";
  return "idle";
}

const HELD_FOCUS = "[role=dialog], [role=alertdialog], [role=menu], [role=listbox], input, textarea, select, [contenteditable=''], [contenteditable=true]";

/**
 * Whether the user already works elsewhere when the task box mounts: in a dialog (the search
 * palette, a folder's name), an open menu (or on the trigger that is opening it) or another
 * field. The task box then leaves the focus where it is, so the keys typed there are not split
 * between the two and the menu stays open.
 */
export function focusHeldElsewhere(active: Element | null, own: Element | null): boolean {
  if (!active || active === active.ownerDocument.body || active === own) return false;
  return active.getAttribute("aria-expanded") === "true" || active.closest(HELD_FOCUS) !== null;
}
