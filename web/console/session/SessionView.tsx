// One open session: the turn announcer, the header, the transcript (or its empty state) and the
// dock. It owns the run thread's controller and reports to the run layout through its sinks.
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";

import { useHostSurface } from "../../api/actions/host-surface.tsx";
import type { RunActions } from "../../api/actions/run-actions.ts";
import { Alert, AlertDescription, AlertTitle, useKeyboardShortcuts, useMediaQuery } from "../../ui/index.ts";
import type { AttachSessionApi } from "../chat/attach-session-api.ts";
import type { BackgroundTask } from "../chat/acp-state.ts";
import type { ParticipantDirectory } from "../transcript/participants.ts";
import type { PlanReviewDecision } from "../transcript/plan-review-outcome.ts";
import { ArchivedNotice } from "../composer/archived-notice.tsx";
import { EditResendButton, ForkButton } from "../composer/fork-button.tsx";
import { ForkStarterContext } from "../composer/use-fork-starter.ts";
import { modelDisplayName } from "../composer/model-display-name.ts";
import { SessionDock, type DockApi } from "../composer/session-dock.tsx";
import { ChatSearch } from "../rows/ChatSearch.tsx";
import { Checkpoints } from "../rows/Checkpoints.tsx";
import { PlanStepBar } from "../rows/PlanCards.tsx";
import { MESSAGE_PART_RENDERERS } from "../rows/message-parts.tsx";
import { DEFAULT_ROW_ENVIRONMENT, RowEnvironmentProvider, type RowEnvironment } from "../rows/row-environment.tsx";
import { usePlanProgress } from "../rows/use-plan-progress.ts";
import { useRowRecords, useSessionRows } from "../rows/use-session-rows.ts";
import { TranscriptScroller } from "../rows/TranscriptScroller.tsx";
import { participantName } from "../transcript/participants.ts";
import { noticeTexts } from "../transcript/session-notice-text.ts";
import { createPrefixFold } from "../transcript/prefix-map.ts";
import { createSubagentTraces, type SubagentTrace } from "../transcript/subagent-traces.ts";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { BootProgress } from "./BootProgress.tsx";
import { groupDelegatedTasks } from "./delegated-tasks.ts";
import { DelegatedTasksProvider } from "./delegated-tasks-provider.tsx";
import type { SessionController, SessionEnvironment } from "./session-controller.ts";
import type { SessionConnectionFactory } from "./session-connection.ts";
import { SessionFailureNotice } from "./session-view-notices.tsx";
import { SessionHeader } from "./SessionHeader.tsx";
import { useSessionViewServices } from "./session-view-services.tsx";
import { SessionViewContextProvider, type SessionViewContextValue } from "./SessionViewContext.tsx";
import { useSession, type RuntimeFeed } from "./use-session.ts";
import type { SessionSnapshot } from "./session-controller-types.ts";
import { bootProgress, showsBootProgress } from "./view-boot-progress.ts";
import { RunFailureExplainer } from "./view-failure-words.ts";
import {
  answerRule,
  bootFailureTitle,
  DEFAULT_AGENT_NAME,
  emptyState,
  firstPrompt,
  forkOffer,
  isLiveRun,
  lastReply,
  messageText,
  presenceRows,
  sessionTitle as chooseTitle,
  nextTelling,
  startTelling,
  turnAnnouncement,
} from "./view-rules.ts";
import { limitText, portsChip, SLOW_RELOCATION_MS, StatusWords, type AttentionTab } from "./view-status-words.ts";
import { timeOf } from "./view-time-words.ts";
import { guardrailNoticeText } from "./guardrail-explainer.ts";
import { useForkFlow } from "./fork-flow.tsx";
import { SessionMenu } from "./SessionMenu.tsx";

const DELEGATED_TASK_GROUPING = { groupDelegatedTasks } as const;

/** The run layout's signal sinks; each is given null for stop-turn and role on unmount. */
export interface RunSignalsSinks {
  readonly onUsageChange?: (usage: { used?: number; size?: number; percent?: number; modelId?: string }) => void;
  readonly onTasksChange?: (tasks: {
    todos: readonly unknown[];
    timing: Readonly<Record<string, unknown>>;
    failed: boolean;
    stale: boolean;
    now: number;
    background: readonly BackgroundTask[];
    stop: (id: string) => boolean;
  }) => void;
  readonly onSubagentsChange?: (subagents: readonly SubagentTrace[]) => void;
  readonly onTurnActiveChange?: (active: boolean) => void;
  readonly onStopTurnChange?: (stop: (() => boolean) | null) => void;
  readonly onControllerRoleChange?: (role: "controller" | "observer" | null) => void;
  /** The run layout's title slot, which the window's tab shows. */
  readonly onTitleChange?: (title: string | null) => void;
}

/** What the desktop notifications and the presence reporter read. */
export interface LiveSnapshot {
  readonly ready: boolean;
  readonly canAnswer: boolean;
  readonly attention: { readonly key: string; readonly heading: string; readonly detail?: string } | null;
  readonly turnActive: boolean;
  readonly teammateTurn: boolean;
  readonly runStatus: string | null;
  readonly failureReason: string;
  readonly lastReply: string;
  /** Whether this view reports presence: not read-only and the run not ended. */
  readonly reportsPresence: boolean;
  readonly agentName: string;
  readonly sessionTitle: string;
  /** The header's attention tab, which marks the window's title and icon. */
  readonly attentionTab: AttentionTab | undefined;
}

export interface SessionMenuSlotProps {
  readonly projectId: string;
  readonly runId: string;
  readonly fork: { readonly disabledReason?: string } | undefined;
  readonly forkStartsSandbox: boolean;
  readonly resumesSandbox: boolean;
  readonly archive: { readonly archived: boolean; readonly turnActive: boolean } | undefined;
}

/** Places later steps fill: the session menu, live data and the plan step bar. */
export interface SessionViewSlots {
  readonly sessionMenu?: (props: SessionMenuSlotProps) => ReactNode;
  readonly live?: (snapshot: LiveSnapshot) => ReactNode;
  readonly planStepBar?: ReactNode;
}

export interface SessionRuntimeOptions {
  readonly attachSessions: AttachSessionApi;
  readonly createConnection?: SessionConnectionFactory;
  readonly now?: () => number;
  readonly environment?: SessionEnvironment;
}

export interface SessionViewProps {
  readonly projectId: string;
  readonly runId: string;
  readonly threadId: string;
  readonly me: string;
  readonly sessionTitle: string;
  readonly initialMessages: readonly TranscriptMessage[];
  readonly runStatus: string | null;
  readonly failureReason: string;
  readonly archivedAt: string;
  readonly wakesOnSend: boolean;
  readonly readOnly: boolean;
  readonly attachmentsEnabled?: boolean;
  readonly canFork: boolean;
  readonly forkUnavailableReason: string;
  readonly forkStartsSandbox: boolean;
  readonly forkSourceRunId: string;
  readonly createdAt?: string;
  readonly agentHarness?: string;
  readonly directory?: ParticipantDirectory;
  readonly runtimeOptions: SessionRuntimeOptions;
  readonly actions: RunActions;
  readonly sinks?: RunSignalsSinks;
  readonly slots?: SessionViewSlots;
}

const CHAT_LAYOUT = {
  "--chat-reading-column": "48rem",
  "--chat-user-min-gutter": "4.5rem",
  "--chat-row-gap": "0.75rem",
  "--chat-part-gap": "0.5rem",
  "--chat-prose-size": "0.9375rem",
  "--chat-prose-leading": "1.6",
  "--chat-ui-size": "0.8125rem",
  "--chat-mono-size": "0.75rem",
  "--chat-caption-size": "0.6875rem",
  "--chat-card-radius": "0.5rem",
  "--chat-attention-radius": "0.75rem",
  "--composer-radius": "1.125rem",
  "--composer-padding": "0.5rem",
  "--composer-bg": "var(--popover)",
  "--chat-motion-fast": "120ms",
  "--chat-motion": "180ms",
  "--chat-motion-exit": "140ms",
  "--chat-disclosure": "200ms",
} as CSSProperties;

const COLUMN = "mx-auto w-full max-w-[var(--chat-reading-column)] px-4";
const EMPTY_DIRECTORY: ParticipantDirectory = new Map();
const NO_TODOS: readonly never[] = [];
const TICK_MS = 1_000;

/** The clock, re-read every second while `ticking`. */
function useTickingNow(now: () => number, ticking: boolean): number {
  const [current, setCurrent] = useState(now);
  useEffect(() => {
    setCurrent(now());
    if (!ticking) return;
    const timer = setInterval(() => setCurrent(now()), TICK_MS);
    return () => clearInterval(timer);
  }, [now, ticking]);
  return current;
}

function attentionOf(snapshot: SessionSnapshot): LiveSnapshot["attention"] {
  const { permissions, planReviews, askUsers, urlElicitations } = snapshot.state;
  if (permissions[0]) return { key: permissions[0].key, heading: "needs your approval", detail: permissions[0].title };
  if (planReviews[0]) return { key: planReviews[0].key, heading: "has a plan for you to review" };
  const question = askUsers[0];
  if (question) {
    const asked = (question.request as { questions?: readonly { question?: string }[] }).questions?.[0]?.question;
    return { key: question.key, heading: "has a question", ...(asked ? { detail: asked } : {}) };
  }
  if (urlElicitations[0]) return { key: urlElicitations[0].key, heading: "needs you" };
  return null;
}

/** Announces the end of each turn in a polite live region; a turn can start and end in one batch. */
export function TurnAnnouncer({ turnSerial, turnsEnded, turnActive, agentName, reply }: { turnSerial: number; turnsEnded: number; turnActive: boolean; agentName: string; reply: string }) {
  const [said, setSaid] = useState("");
  const telling = useRef(startTelling(turnSerial, turnsEnded));
  useEffect(() => {
    const next = nextTelling(telling.current, { serial: turnSerial, ends: turnsEnded, active: turnActive });
    telling.current = next.memory;
    if (next.tell) setSaid(turnAnnouncement(agentName, reply));
  }, [turnSerial, turnsEnded, turnActive, agentName, reply]);
  return (
    <div data-turn-announcer aria-live="polite" role="status" className="sr-only">
      {said}
    </div>
  );
}

export function SessionView(props: SessionViewProps) {
  const { projectId, runId, threadId, me, readOnly, actions, sinks, slots = {}, runtimeOptions } = props;
  const { Link, href, refresh, navigate } = useHostSurface();
  const services = useSessionViewServices();
  const now = runtimeOptions.now ?? Date.now;
  const agentName = DEFAULT_AGENT_NAME;
  const directory = props.directory ?? EMPTY_DIRECTORY;

  const [archived, setArchived] = useState(props.archivedAt !== "");
  useEffect(() => setArchived(props.archivedAt !== ""), [props.archivedAt]);
  const archivedRef = useRef(archived);
  archivedRef.current = archived;

  const controllerRef = useRef<SessionController | null>(null);
  const markResuming = () => controllerRef.current?.markResuming();
  const wrapped = useMemo<Pick<SessionViewContextValue, "forkRun" | "archiveRun" | "unarchiveRun" | "resumeSandbox"> & {
    submitPrompt: RunActions["submitPrompt"];
    wakeArchivedSandbox: RunActions["wakeArchivedSandbox"];
  }>(
    () => ({
      submitPrompt: async (args) => {
        const result = await actions.submitPrompt(args);
        if (result.status === "ok" && archivedRef.current) {
          setArchived(false);
          refresh();
        }
        return result;
      },
      forkRun: (args) => actions.forkRun(args),
      archiveRun: async (args) => {
        const result = await actions.archiveRun(args);
        if (result.status === "ok") setArchived(true);
        return result;
      },
      unarchiveRun: async (args) => {
        const result = await actions.unarchiveRun(args);
        if (result.status === "ok") setArchived(false);
        return result;
      },
      resumeSandbox: async () => {
        const result = await actions.resumeSandbox();
        if (result.status === "ok") markResuming();
        return result;
      },
      wakeArchivedSandbox: async (args) => {
        const result = await actions.wakeArchivedSandbox(args);
        if (result.status === "ok") markResuming();
        return result;
      },
    }),
    [actions, refresh],
  );

  // The rows draw our own records; the runtime sees only the mounted rows and the live turn.
  const rows = useSessionRows();
  const feed: RuntimeFeed = rows.feed;
  const { controller, snapshot, thread } = useSession(
    {
      runId,
      // This view follows the run's primary thread, which the controller names with "".
      threadId: "",
      readOnly,
      attachSessions: runtimeOptions.attachSessions,
      ...(runtimeOptions.createConnection ? { createConnection: runtimeOptions.createConnection } : {}),
      me,
      submitPrompt: wrapped.submitPrompt,
      recordPermissionDecision: actions.recordPermissionDecision,
      fetchRunStatus: actions.fetchRunStatus,
      initialRunStatus: props.runStatus,
      initialFailureReason: props.failureReason,
      wakesOnSend: props.wakesOnSend,
      ...(props.agentHarness ? { agentHarness: props.agentHarness } : {}),
      now,
      texts: noticeTexts(guardrailNoticeText),
      history: props.initialMessages,
    },
    { ...(runtimeOptions.environment ? { env: runtimeOptions.environment } : {}), feed, converter: DELEGATED_TASK_GROUPING },
  );
  controllerRef.current = controller;
  const messages = thread.shown;

  const rowStore = rows.store;
  const bridge = rows.bridge;
  const attentionKey = snapshot ? (attentionOf(snapshot)?.key ?? "") : "";
  useRowRecords(rows, thread, attentionKey, snapshot?.turnActive ?? false);

  const [searchOpen, setSearchOpen] = useState(false);
  useKeyboardShortcuts([{ spec: { code: "KeyF", mod: true, allowWhileTyping: true }, handler: () => setSearchOpen(true) }]);

  const coarsePointer = useMediaQuery("(pointer: coarse)");
  const turnActive = snapshot?.turnActive ?? false;
  const relocating = snapshot?.relocating ?? false;
  const current = useTickingNow(now, turnActive || relocating);

  const phase = snapshot?.status.phase ?? "idle";
  const runStatus = snapshot?.runStatus ?? props.runStatus;
  const failureReason = snapshot?.failureReason || props.failureReason;
  const role = snapshot?.controller.role ?? "controller";
  const observer = role === "observer";
  const chatState = snapshot?.chatState;
  const state = snapshot?.state;

  const title = chooseTitle(props.sessionTitle, chatState?.sessionTitle, firstPrompt(messages));
  useEffect(() => {
    sinks?.onTitleChange?.(title);
  }, [sinks, title]);
  useEffect(() => () => sinks?.onTitleChange?.(null), [sinks]);

  const limit = limitText(chatState?.sessionFailure, messages);
  const status = StatusWords({
    runStatus,
    failureReason,
    asleep: snapshot?.wakesOnSend ?? props.wakesOnSend,
    resumePending: snapshot?.resumePending ?? false,
    relocating,
    relocatingSince: snapshot?.relocatingSince ?? null,
    phase,
    attempt: snapshot?.status.attempt ?? 0,
    queues: state ?? { permissions: [], planReviews: [], askUsers: [], urlElicitations: [] },
    stopPending: snapshot?.stopPending ?? false,
    turnActive,
    turnStartedAt: timeOf(state?.turnStartedAt),
    limitText: limit,
    now: current,
  });
  const answer = answerRule({ readOnly, phase, role, runStatus });
  const fork = forkOffer({ canFork: props.canFork, role, runStatus, forkUnavailableReason: props.forkUnavailableReason, turnActive });

  const presence = presenceRows({
    me,
    presence: snapshot?.presence ?? [],
    turnDriver: snapshot?.turnDriver ?? null,
    typists: snapshot?.typists ?? [],
    directory,
  });
  const [shared, setShared] = useState(false);
  // Folded from the first changed message on, so a streaming flush reads only the reply.
  const teammateFold = useMemo(
    () => createPrefixFold(false, (seen: boolean, message: TranscriptMessage) => seen || (message.author === "user" && !!message.authorUserId && message.authorUserId !== me)),
    [me],
  );
  const teammateWrote = teammateFold(messages);
  useEffect(() => {
    if (presence.length > 0 || teammateWrote) setShared(true);
  }, [presence.length, teammateWrote]);

  const booting = showsBootProgress({ readOnly, transcriptEmpty: messages.length === 0, phase, runStatus });
  const boot = bootProgress({ phase, runStatus, bootDetail: snapshot?.bootDetail ?? "" });
  const lastBootStep = useRef<number | null>(null);
  if (booting && boot.active <= 2) lastBootStep.current = boot.active;

  // Reports to the run layout.
  const usage = chatState?.usage;
  const percent = chatState?.contextPercent;
  const modelId = chatState?.modelState?.currentModelId;
  useEffect(() => {
    sinks?.onUsageChange?.({
      ...(usage ? { used: usage.used, size: usage.size } : {}),
      ...(percent !== null && percent !== undefined ? { percent } : {}),
      ...(modelId ? { modelId } : {}),
    });
  }, [sinks, usage, percent, modelId]);
  const backgroundTasks = chatState?.backgroundTasks;
  const [subagentTraces] = useState(createSubagentTraces);
  const subagents = subagentTraces(messages, { turnActive, ...(backgroundTasks ? { tasks: backgroundTasks } : {}) });
  useEffect(() => sinks?.onSubagentsChange?.(subagents), [sinks, subagents]);
  const plan = usePlanProgress(messages, turnActive, runStatus === "failed", now);
  const todos = plan.snapshots.at(-1) ?? NO_TODOS;
  useEffect(() => {
    if (!controller) return;
    const background = Object.values(backgroundTasks ?? {}).filter((task) => !(task as { subagent?: unknown }).subagent);
    sinks?.onTasksChange?.({ todos, timing: plan.timing, failed: plan.failed, stale: plan.stale !== null, now: now(), background, stop: controller.stopBackgroundTask });
  }, [sinks, controller, backgroundTasks, now, todos, plan.timing, plan.failed, plan.stale]);
  useEffect(() => sinks?.onTurnActiveChange?.(turnActive), [sinks, turnActive]);
  useEffect(() => {
    if (!controller) return;
    sinks?.onStopTurnChange?.(() => controller.stopTurn());
    return () => sinks?.onStopTurnChange?.(null);
  }, [sinks, controller]);
  useEffect(() => {
    if (!snapshot) return;
    sinks?.onControllerRoleChange?.(role);
  }, [sinks, snapshot, role]);
  useEffect(() => () => sinks?.onControllerRoleChange?.(null), [sinks]);

  const composerApi = useRef<DockApi | null>(null);
  const [hint, setHint] = useState<string | undefined>(undefined);
  // The hint is shown beside the box, never typed into it: the user's next words replace it.
  const focusComposer = useCallback((text?: string) => {
    if (text !== undefined) setHint(text);
    composerApi.current?.focus();
  }, []);
  const consumeHint = useCallback(() => setHint(undefined), []);
  // The dock is memoised: its props stay the same objects while a reply streams.
  const planStepBar = useMemo(() => slots.planStepBar ?? <PlanStepBar />, [slots.planStepBar]);

  const forkFlow = useForkFlow({ forkRun: wrapped.forkRun, open: (newRunId) => navigate(href.session(projectId, newRunId)) });
  const startFork = forkFlow.start;
  const forkControls = useMemo(() => {
    if (!fork.offered) return {};
    const reason = fork.disabledReason === undefined ? {} : { disabledReason: fork.disabledReason };
    return {
      forkFromMessage: (messageId: string) => (
        <ForkButton projectId={projectId} runId={runId} messageId={messageId} startsSandbox={props.forkStartsSandbox} startFork={startFork} {...reason} />
      ),
      editFromMessage: (forkMessageId: string | undefined, text: string) =>
        forkMessageId === undefined ? null : (
          <EditResendButton projectId={projectId} runId={runId} forkMessageId={forkMessageId} text={text} startsSandbox={props.forkStartsSandbox} startFork={startFork} {...reason} />
        ),
    };
  }, [fork.offered, fork.disabledReason, projectId, runId, props.forkStartsSandbox, startFork]);

  // Only the fields the context carries: a streaming flush changes the snapshot, not these, so
  // the rows and cards reading the context do not re-render with every chunk.
  const permissionQueue = state?.permissions;
  const turnStartedAt = state?.turnStartedAt;
  const sandboxActivity = chatState?.sandboxActivity ?? null;
  const asleep = snapshot?.wakesOnSend ?? false;
  const resumePending = snapshot?.resumePending ?? false;
  const wakeDetail = snapshot?.wakeDetail ?? "";
  const contextValue = useMemo<SessionViewContextValue>(() => {
    const permissions = permissionQueue ?? [];
    return {
      agentName,
      me,
      directory,
      shared,
      canAnswer: answer.canAnswer,
      ...(answer.answerBlockedReason ? { answerBlockedReason: answer.answerBlockedReason } : {}),
      turnStartedAt: timeOf(turnStartedAt),
      now,
      plan,
      sandboxActivity,
      asleep,
      waking: asleep && resumePending,
      wakeDetail,
      pendingPermission: (toolCallId) => permissions.find((item) => item.toolCallId === toolCallId),
      backgroundTask: (toolCallId) => backgroundTasks?.[toolCallId],
      stopBackgroundTask: (id) => controller?.stopBackgroundTask(id) ?? false,
      respondPermission: (key, outcome) => void controller?.respondPermission(key, outcome),
      respondPlanReview: (key, decision) => void controller?.respondPlanReview(key, decision as PlanReviewDecision),
      respondAskUser: (key, value) => void controller?.respondAskUser(key, value),
      respondUrlElicitation: (key, action) => void controller?.respondUrlElicitation(key, action),
      dismissAttention: (key) => controller?.dismissAttention(key),
      focusComposer,
      forkRun: wrapped.forkRun,
      archiveRun: wrapped.archiveRun,
      unarchiveRun: wrapped.unarchiveRun,
      resumeSandbox: wrapped.resumeSandbox,
      wakeArchivedSandbox: wrapped.wakeArchivedSandbox,
      ...(controller ? { stopTurn: () => controller.stopTurn() } : {}),
      startFork,
      forkRunning: forkFlow.running,
      ...forkControls,
    };
  }, [agentName, me, directory, shared, answer.canAnswer, answer.answerBlockedReason, permissionQueue, turnStartedAt, now, plan, sandboxActivity, asleep, resumePending, wakeDetail, backgroundTasks, controller, focusComposer, wrapped, startFork, forkFlow.running, forkControls]);

  const rowEnvironment = useMemo<RowEnvironment>(
    () => ({
      ...DEFAULT_ROW_ENVIRONMENT,
      agentName,
      me,
      shared,
      personName: (userId) => (directory.has(userId) ? participantName({ userId }, directory) : undefined),
      modelLabel: (model) => modelDisplayName(model) || model,
      now,
      turnStartedAt: timeOf(turnStartedAt),
      asleep,
      waking: asleep && resumePending,
      wakeLabel: wakeDetail,
      parts: MESSAGE_PART_RENDERERS,
      ...forkControls,
    }),
    [agentName, me, shared, directory, now, turnStartedAt, asleep, resumePending, wakeDetail, forkControls],
  );

  const reply = lastReply(messages);
  const liveSnapshot: LiveSnapshot = {
    ready: phase === "ready",
    canAnswer: answer.canAnswer,
    attention: snapshot ? attentionOf(snapshot) : null,
    turnActive,
    teammateTurn: snapshot?.driver !== null && snapshot?.driver !== undefined,
    runStatus,
    failureReason,
    lastReply: reply,
    reportsPresence: !readOnly && isLiveRun(runStatus),
    agentName,
    sessionTitle: title,
    attentionTab: status.tab,
  };

  const slowRelocation = relocating && snapshot?.relocatingSince !== null && snapshot?.relocatingSince !== undefined && current - snapshot.relocatingSince >= SLOW_RELOCATION_MS;
  const resumesSandbox = props.forkStartsSandbox && runStatus === "paused" && !(snapshot?.wakesOnSend ?? props.wakesOnSend);
  // The same props while a reply streams, so the menu and its dialogs are not drawn again.
  const menuProps = useMemo<SessionMenuSlotProps>(
    () => ({
      projectId,
      runId,
      fork: fork.offered ? (fork.disabledReason ? { disabledReason: fork.disabledReason } : {}) : undefined,
      forkStartsSandbox: props.forkStartsSandbox,
      resumesSandbox,
      archive: observer ? undefined : { archived, turnActive },
    }),
    [projectId, runId, fork.offered, fork.disabledReason, props.forkStartsSandbox, resumesSandbox, observer, archived, turnActive],
  );
  const sessionMenu = slots.sessionMenu;
  const menu = useMemo(() => (sessionMenu ? sessionMenu(menuProps) : <SessionMenu {...menuProps} />), [sessionMenu, menuProps]);
  const header = (
    <SessionHeader
      projectId={projectId}
      title={title}
      status={status}
      {...(portsChip(snapshot?.detectedPorts.length ?? 0) ? { ports: portsChip(snapshot?.detectedPorts.length ?? 0) } : {})}
      forkSourceRunId={props.forkSourceRunId}
      goal={chatState?.goal?.objective || undefined}
      observer={observer}
      onClearGoal={() => controller?.clearGoal()}
      presence={presence}
      truncated={state?.truncated ?? false}
      showRetry={status.state === "unknown" || slowRelocation}
      onRetry={() => controller?.reconnect()}
      showObserving={observer && !(snapshot?.presenceReported ?? false)}
      canTakeControl={snapshot?.controller.canTakeControl ?? false}
      onTakeControl={() => controller?.takeControl()}
      menu={menu}
    />
  );

  let body: ReactNode;
  if (messages.length > 0) {
    body = (
      <DelegatedTasksProvider runId={runId} projectId={projectId} readOnly={readOnly} operations={services.operations} now={now}>
        <TranscriptScroller store={rowStore} bridge={bridge} onRenderedRowsChange={rows.onRenderedRowsChange} className="flex-1">
          <Checkpoints store={rowStore} bridge={bridge} />
          {searchOpen ? <ChatSearch store={rowStore} bridge={bridge} onClose={() => setSearchOpen(false)} /> : null}
        </TranscriptScroller>
      </DelegatedTasksProvider>
    );
  } else {
    const empty = emptyState({ runStatus, booting, readOnly, role, phase, coarsePointer });
    body = (
      <div data-slot="session-empty" className={`${COLUMN} flex flex-1 flex-col justify-center gap-2 py-8`}>
        {empty.kind === "failed" ? (
          <Alert variant="destructive" data-boot-failure>
            <AlertTitle>{bootFailureTitle(lastBootStep.current)}</AlertTitle>
            <AlertDescription>
              <p>{RunFailureExplainer(failureReason)}</p>
              <Link to={href.project(projectId)}>New session</Link>
            </AlertDescription>
          </Alert>
        ) : empty.kind === "booting" ? (
          <BootProgress progress={boot} createdAt={timeOf(props.createdAt)} now={now} />
        ) : (
          <>
            <p data-empty-text className="text-center text-[length:var(--chat-prose-size)]">{empty.text}</p>
            {empty.hint ? <p data-empty-hint className="text-center text-[length:var(--chat-ui-size)] text-muted-foreground">{empty.hint}</p> : null}
          </>
        )}
      </div>
    );
  }

  const [unarchiving, setUnarchiving] = useState(false);
  const unarchive = () => {
    setUnarchiving(true);
    void wrapped.unarchiveRun({ runId }).finally(() => setUnarchiving(false));
  };
  const canSend = !readOnly && !observer && (isLiveRun(runStatus) || (snapshot?.wakesOnSend ?? props.wakesOnSend));
  const lastPrompt = messages.findLast((message) => message.author === "user");
  const failure = chatState?.sessionFailure ?? null;
  const dock =
    readOnly && !archived ? null : (
      <div data-slot="session-dock" className={`${COLUMN} flex flex-col gap-2 pb-3`}>
        {archived ? <ArchivedNotice canSend={canSend} {...(observer ? {} : { onUnarchive: unarchive })} pending={unarchiving} /> : null}
        {!readOnly && failure ? (
          <SessionFailureNotice
            failure={failure}
            projectId={projectId}
            retryText={answer.canAnswer && !turnActive && lastPrompt ? messageText(lastPrompt) : undefined}
            onRetry={(text) => void controller?.send(text)}
          />
        ) : null}
        {!readOnly && controller ? (
          <SessionDock
            chat={controller}
            projectId={projectId}
            runId={runId}
            threadId={threadId}
            attachmentsEnabled={props.attachmentsEnabled ?? false}
            readOnly={readOnly}
            {...(hint === undefined ? {} : { hint })}
            onHintConsumed={consumeHint}
            apiRef={composerApi}
            firstPromptQueued={false}
            me={me}
            {...(props.agentHarness ? { agentHarness: props.agentHarness } : {})}
            dock={planStepBar}
            canResume
          />
        ) : null}
      </div>
    );

  return (
    <SessionViewContextProvider value={contextValue}>
      <ForkStarterContext.Provider value={startFork}>
        <RowEnvironmentProvider value={rowEnvironment}>
          <section data-slot="session-view" data-run-id={runId} style={CHAT_LAYOUT} className="flex min-h-0 flex-1 flex-col">
            <TurnAnnouncer turnSerial={state?.turnSerial ?? 0} turnsEnded={state?.turnsEnded ?? 0} turnActive={turnActive} agentName={agentName} reply={reply} />
            {header}
            <div className="flex min-h-0 flex-1 flex-col">{body}</div>
            {dock}
            {slots.live?.(liveSnapshot)}
            {forkFlow.dialog}
          </section>
        </RowEnvironmentProvider>
      </ForkStarterContext.Provider>
    </SessionViewContextProvider>
  );
}
