// The launch composer: the task box, its pickers, the rules that make the request, and the start.
import { useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useNavigate } from "react-router";

import { useBackend } from "../../auth/AppProvider.tsx";
import { QueryKeys } from "../../api/facade/query-keys.ts";
import { unavailableModelIds } from "../../api/models/model-availability.ts";
import type { AgentModel, ModelCatalog, ProjectModel, SandboxDetail } from "../../api/models/page-records.ts";
import { useKeyboardShortcuts } from "../../ui/index.ts";
import { PromptInputEffort } from "../composer/EffortPicker.tsx";
import {
  PromptInput,
  PromptInputActions,
  PromptInputBody,
  PromptInputSubmit,
  PromptInputTextarea,
  PromptInputTools,
  usePromptInput,
} from "../composer/prompt-input.tsx";
import { launchDrafts } from "./launch-drafts.ts";
import { launchEffortStore } from "./launch-effort-store.ts";
import { AgentMenu, SandboxPicker, SessionSettingsMenu, StartPointChip, type AccountMenuProps } from "./LaunchPickers.tsx";
import { LaunchModelPicker, type ModelRunner } from "./LaunchModelPicker.tsx";
import { AGENT_DEFAULT_ID } from "./model-picker-rules.ts";
import { StartFromPicker, type StartPoint } from "./StartFromPicker.tsx";
import type { StartFromClient } from "./start-from-source.ts";
import type { RepositoriesWithConnection } from "../run/github-context.ts";
import { LaunchNotices } from "./LaunchNotices.tsx";
import { RolePermissions } from "../../api/models/role-permissions.ts";
import { accountSections, offeredAccounts, toLaunchAccount } from "./launch-accounts.ts";
import { useAttachAccount, useLaunchAccounts, useLaunchIdentity } from "./use-launch-queries.ts";
import { useModelFavorites } from "../composer/use-model-favorites.ts";
import {
  agentConfiguredEffort,
  agentForModel,
  splitModelKey,
  stricterMode,
  agentRepository,
  autoPickSandbox,
  canStart,
  catalogModels,
  defaultModel,
  effortState,
  launchNotices,
  launchSandboxChoices,
  modelLabel,
  LaunchTexts,
  modeAfterAgentChange,
  permissionModeOf,
  repositoryGate,
  repositoryNameFromUrl,
  requestModel,
  resolveAccount,
  routeEffort,
  sandboxLabel,
  sandboxStaysCompatible,
  wantedSize,
  atSessionLimit,
  focusHeldElsewhere,
  type LaunchPermissionMode,
  type LaunchRepository,
  type SandboxContext,
} from "./launch-rules.ts";
import { finishStart, LaunchRequestKeys, LaunchSubmitter, startSession, type LaunchRequestBody } from "./launch-submit.ts";
import { accountNotice, EffortDescriptions } from "./picker-rules.ts";
import type { PlanSummary } from "./plan-summary.ts";

export interface LaunchComposerProps {
  readonly project: ProjectModel;
  readonly agents: readonly AgentModel[];
  readonly requestedAgent: string;
  readonly requestedSandbox: string;
  readonly catalog: ModelCatalog;
  readonly sandboxes: readonly SandboxDetail[];
  readonly refetchSandboxes: () => void;
  readonly plan: PlanSummary | null;
  readonly github: RepositoriesWithConnection;
  readonly repositories: readonly LaunchRepository[];
  readonly retryGate: () => void;
  readonly startFrom: StartFromClient;
}

/** The task box takes the focus on mount, unless the user is already typing in a dialog or another field. */
function FocusOnMount() {
  const input = usePromptInput("FocusOnMount");
  useEffect(() => {
    if (!focusHeldElsewhere(document.activeElement, input.textareaRef.current)) input.focus();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps
  return null;
}

export function LaunchComposer(props: LaunchComposerProps) {
  const { project, agents, catalog, sandboxes, plan, repositories } = props;
  const backend = useBackend();
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  const drafts = useMemo(() => launchDrafts(), []);
  const efforts = useMemo(() => launchEffortStore(), []);

  const initialAgent = agents.find((agent) => agent.id === props.requestedAgent) ?? agents[0];
  const context: SandboxContext = useMemo(
    () => ({ regionCode: project.regionCode, customSpec: plan?.customSandboxSpec != null, defaultPreset: plan?.defaultPreset ?? "" }),
    [project.regionCode, plan],
  );
  const choices = useMemo(() => launchSandboxChoices(sandboxes, props.requestedSandbox, context), [sandboxes, props.requestedSandbox, context]);

  const [agentId, setAgentId] = useState(initialAgent?.id ?? "");
  const [task, setTask] = useState(() => (initialAgent ? drafts.take(project.id, initialAgent.id) : ""));
  const [mode, setMode] = useState<LaunchPermissionMode>(permissionModeOf(initialAgent?.permissionMode));
  const [chosenMode, setChosenMode] = useState<LaunchPermissionMode | null>(null);
  const [planMode, setPlanMode] = useState(false);
  const [modelOverride, setModelOverride] = useState("");
  const [effortChoice, setEffortChoice] = useState("");
  const [repositoryIds, setRepositoryIds] = useState<string[]>(() => {
    const repository = initialAgent ? agentRepository(initialAgent, repositories) : undefined;
    return repository ? [repository.id] : [];
  });
  const [sandboxId, setSandboxId] = useState(() => {
    const requested = choices.find((choice) => choice.sandbox.id === props.requestedSandbox && choice.disabledReason === undefined);
    return requested ? requested.sandbox.id : autoPickSandbox(choices, wantedSize(initialAgent, context), context);
  });
  const [locked, setLocked] = useState(props.requestedSandbox !== "" && sandboxId === props.requestedSandbox);
  const [startPoint, setStartPoint] = useState<StartPoint | null>(null);
  const [startError, setStartError] = useState("");
  const [pending, setPending] = useState(false);
  const modelPickerOpen = useState(false);
  const [accountChoice, setAccountChoice] = useState("");
  const [accountError, setAccountError] = useState("");
  const [attaching, setAttaching] = useState("");
  const accountSources = useLaunchAccounts(project.id);
  const identity = useLaunchIdentity();
  const attachAccount = useAttachAccount(project.id);
  const [favorites, toggleFavorite] = useModelFavorites();

  const agent = agents.find((candidate) => candidate.id === agentId);
  const harness = agent?.harness ?? "";
  const models = catalogModels(catalog, harness);
  const offeredFull = useMemo(() => offeredAccounts(accountSources.sources), [accountSources.sources]);
  const offered = useMemo(() => offeredFull.map(toLaunchAccount), [offeredFull]);
  const { policy } = accountSources.sources;
  const resolveFor = useCallback(
    (of: AgentModel | undefined, selected: string) =>
      resolveAccount({
        harness: of?.harness ?? "",
        accounts: offered,
        selected,
        agentAccount: of?.providerConnectionId ?? "",
        projectDefault: policy.defaultConnectionId,
        personalDefaults: accountSources.sources.personalDefaults.map((entry) => entry.id),
        allowPersonal: policy.allowPersonal,
        loaded: accountSources.loaded,
      }),
    [offered, policy, accountSources.sources.personalDefaults, accountSources.loaded],
  );
  const account = resolveFor(agent, accountChoice);
  const sections = accountSections(harness, accountSources.sources);
  const mayManage = RolePermissions.holds(identity.data?.role ?? "", "provider-key:create");
  const accountNoticeText = account.ready
    ? ""
    : accountNotice({
        harness,
        compatibleCount: account.compatible.length,
        mayManage,
        unattachedOrganisationAccount: sections.notAdded.some((entry) => entry.ownerScope === "organization"),
        allowPersonal: policy.allowPersonal,
      });
  const unavailable = useMemo(() => unavailableModelIds(harness, models, []), [harness, models]);
  const fallback = agent ? defaultModel(agent, models, unavailable) : { id: "", model: undefined };
  const shownModelId = modelOverride || fallback.id;
  const shownModel = models.find((model) => model.id === shownModelId) ?? fallback.model;
  const agentEffort = agent ? agentConfiguredEffort(agent) : "";
  const effort = effortState(shownModel, effortChoice, agentEffort);
  const planAvailable = shownModel?.supportsPlanMode ?? false;
  const selectedRepositories = repositoryIds.flatMap((id) => repositories.filter((repository) => repository.id === id));
  const primary = selectedRepositories[0];
  const picked = sandboxes.find((sandbox) => sandbox.id === sandboxId);
  const gate = repositoryGate(agent, primary, props.github);

  // The text survives a reload of the page while it is not yet started.
  useEffect(() => {
    if (agentId !== "") drafts.save(project.id, agentId, task);
  }, [drafts, project.id, agentId, task]);

  const keys = useRef(new LaunchRequestKeys());
  const submitter = useMemo(
    () =>
      new LaunchSubmitter(keys.current, (request) =>
        startSession(request, {
          project,
          activeAgents: agents,
          repositories,
          createRun: (args) => backend.createRun(args),
          invalidateRuns: (projectId) => void queryClient.invalidateQueries({ queryKey: QueryKeys.runs(projectId) }),
        }),
      ),
    [agents, backend, project, queryClient, repositories],
  );

  const startable = canStart({
    agent,
    task,
    gate,
    repositories: selectedRepositories,
    knownRepositoryIds: new Set(repositories.map((repository) => repository.id)),
    repositoryNeeded: false,
    accountReady: account.ready,
    plan,
    pending,
  });

  const chooseAgent = (next: AgentModel, nextMode = modeAfterAgentChange(chosenMode, next.permissionMode)) => {
    if (next.id === agentId) return;
    setAgentId(next.id);
    const wanted = wantedSize(next, context);
    if (!sandboxStaysCompatible(sandboxId, choices, wanted, context)) setSandboxId(autoPickSandbox(choices, wanted, context));
    setModelOverride("");
    setEffortChoice("");
    setPlanMode(false);
    setMode(nextMode);
    const own = agentRepository(next, repositories);
    const combined = [...(own ? [own.id] : []), ...repositoryIds.filter((id) => id !== own?.id)].slice(0, 1);
    if (combined[0] !== repositoryIds[0]) setStartPoint(null);
    setRepositoryIds(combined);
    setStartError("");
    if (accountChoice !== "" && !offered.some((entry) => entry.id === accountChoice && entry.harnesses.includes(next.harness))) setAccountChoice("");
  };

  // A model of another harness switches to the agent that runs it, under the stricter mode.
  const chooseModel = (key: string) => {
    const { harness: modelHarness, modelId } = splitModelKey(key);
    setEffortChoice("");
    setPlanMode(false);
    if (modelHarness === harness) {
      setModelOverride(modelId === fallback.id || modelId === AGENT_DEFAULT_ID ? "" : modelId);
      return;
    }
    const next = agentForModel(agents, modelHarness, modelId);
    if (!next) return;
    chooseAgent(next, stricterMode(mode, next.permissionMode));
    setModelOverride(next.model.trim().toLowerCase() === modelId.toLowerCase() ? "" : modelId);
  };

  const submit = async () => {
    if (!agent) return;
    const routed = routeEffort(harness, effortChoice, effort, agentEffort);
    const model = requestModel(agent, modelOverride, fallback);
    const body: LaunchRequestBody = {
      projectId: project.id,
      agentId: agent.id,
      prompt: task,
      repositoryIds: selectedRepositories.map((repository) => repository.id),
      ...(sandboxId !== "" ? { sandboxId } : {}),
      ...(account.requestAccount ? { providerConnectionId: account.requestAccount } : {}),
      ...(model ? { model } : {}),
      ...(routed.request ? { effort: routed.request } : harness !== "claude-code" && effortChoice ? { effort: effortChoice } : {}),
      permissionMode: mode,
      visibility: "project",
      ...(planMode && planAvailable ? { initialMode: "plan" as const } : {}),
      ...(startPoint && primary ? { createFrom: startPoint.kind === "branch" ? { branch: startPoint.branch } : { pullRequestNumber: startPoint.number } } : {}),
    };
    setPending(true);
    setStartError("");
    const outcome = await submitter.submit(body);
    setPending(false);
    if (outcome.status === "busy") return;
    if (outcome.status === "error") {
      setStartError(outcome.error);
      return;
    }
    finishStart(outcome.runId, { projectId: project.id, agentId: agent.id, harness, storedEffort: routed.stored }, { drafts, efforts, navigate: (path) => void navigate(path) });
  };

  const limitReached = atSessionLimit(plan);
  const notices = launchNotices({
    plan,
    hasAgent: agent !== undefined,
    gate,
    startError,
    accountError,
    accountNotice: accountNoticeText,
    unlinkedRepository: selectedRepositories.some((repository) => repository.linkId === ""),
  });

  const onKeyDownCapture = (event: KeyboardEvent) => {
    if (event.key !== "Tab" || !event.shiftKey || event.altKey || event.metaKey || event.ctrlKey) return;
    if (!(event.target instanceof HTMLTextAreaElement) || !planAvailable || pending) return;
    event.preventDefault();
    setPlanMode((on) => !on);
  };

  useKeyboardShortcuts([{ spec: { code: "Slash", mod: true, allowWhileTyping: true }, handler: () => modelPickerOpen[1](true), enabled: !pending && agent !== undefined }]);

  // The agent that would run a model of a harness, and the account it would run on.
  const runner = useCallback(
    (of: string, modelId: string): ModelRunner | undefined => {
      const runs = of === harness ? agent : agentForModel(agents, of, modelId);
      if (!runs) return undefined;
      const resolved = of === harness ? account.resolved : resolveFor(runs, "").resolved;
      return { agentName: runs.name, configuredModel: runs.model.trim(), account: offeredFull.find((entry) => entry.id === resolved) ?? null };
    },
    [harness, agent, agents, account.resolved, resolveFor, offeredFull],
  );
  const accountMenu: AccountMenuProps = {
    choice: accountChoice,
    resolved: account.resolved,
    effectiveDefault: account.effectiveDefault,
    anyAccount: offered.length > 0,
    sections,
    mayManage,
    attaching,
    onChoose: setAccountChoice,
    onAttach: (connectionId) => {
      setAttaching(connectionId);
      setAccountError("");
      void attachAccount(connectionId).then((outcome) => {
        setAttaching("");
        if (outcome.status === "error") setAccountError(outcome.error);
      });
    },
  };

  const sandboxText = picked ? sandboxLabel(picked, sandboxes) : "";
  const repositoryText = primary ? primary.fullName : agent && agent.repoUrl.trim() !== "" ? repositoryNameFromUrl(agent.repoUrl) : "";
  return (
    <>
      <section aria-labelledby="launch-heading" data-glass-card="" data-composer-accent="" data-plan-mode={planMode || undefined} onKeyDownCapture={onKeyDownCapture}>
        <PromptInput
          value={task}
          onValueChange={(text) => {
            setTask(text);
            setStartError("");
          }}
          onSubmit={() => void submit()}
          layout="expanded"
          retainText
          disabled={false}
          canSubmit={startable}
          data-plan-mode={planMode}
        >
          <PromptInputBody>
            <PromptInputTextarea label="Session task" placeholder="Describe the task…" />
            <FocusOnMount />
          </PromptInputBody>
          <PromptInputActions>
            <PromptInputTools>
              <SessionSettingsMenu
                mode={mode}
                agentMode={permissionModeOf(agent?.permissionMode)}
                harness={harness}
                planMode={planMode}
                planAvailable={planAvailable}
                disabled={pending || !agent}
                onMode={(next) => {
                  setMode(next);
                  setChosenMode(next);
                }}
                onPlanMode={setPlanMode}
                account={accountMenu}
              />
              <AgentMenu agents={agents} selected={agent} catalog={catalog} disabled={pending} onChoose={(next) => chooseAgent(next)} />
              <LaunchModelPicker
                harness={harness}
                catalog={catalog}
                models={models}
                value={shownModelId}
                overridden={modelOverride !== ""}
                defaultId={fallback.id}
                defaultLabel={fallback.id === "" ? "" : modelLabel(fallback.id, models)}
                label={shownModelId === "" ? "Agent default" : modelLabel(shownModelId, models)}
                runner={runner}
                accountsLoaded={accountSources.loaded}
                account={accountMenu}
                favorites={favorites}
                onToggleFavorite={toggleFavorite}
                open={modelPickerOpen[0]}
                onOpenChange={modelPickerOpen[1]}
                disabled={pending || !agent}
                onChoose={chooseModel}
              />
              {effort.levels.length > 0 && (
                <PromptInputEffort
                  levels={effort.levels.map((level) => ({ value: level.id, label: level.label }))}
                  value={effort.current}
                  recommended={effort.recommended}
                  description={EffortDescriptions[effort.current]}
                  disabled={pending}
                  onValueChange={(value) => setEffortChoice(value)}
                />
              )}
              {locked ? (
                <span data-slot="launch-sandbox-lock" className="flex items-center gap-1 text-xs text-muted-foreground">
                  {`New chat in ${sandboxText || "New sandbox"}`}
                  <button type="button" className="underline" onClick={() => setLocked(false)} disabled={pending}>
                    Change
                  </button>
                </span>
              ) : (
                <>
                  <span data-slot="launch-repository" className="truncate text-xs text-muted-foreground">
                    {repositoryText || LaunchTexts.noRepositoryHint}
                  </span>
                  {primary && gate === "ready" ? (
                    <StartFromPicker repository={primary} value={startPoint} disabled={pending} client={props.startFrom} onChange={setStartPoint} />
                  ) : (
                    primary && <StartPointChip point={startPoint} defaultBranch={primary.defaultBranch} />
                  )}
                  <SandboxPicker
                    choices={choices}
                    sandboxes={sandboxes}
                    value={sandboxId}
                    agent={agent}
                    context={context}
                    disabled={pending}
                    onOpen={props.refetchSandboxes}
                    onChoose={setSandboxId}
                  />
                </>
              )}
            </PromptInputTools>
            <PromptInputSubmit label={LaunchTexts.startSession} tooltip={limitReached ? LaunchTexts.limitTooltip : undefined} />
          </PromptInputActions>
        </PromptInput>
      </section>
      <LaunchNotices notices={notices} onRetryGate={props.retryGate} />
    </>
  );
}
