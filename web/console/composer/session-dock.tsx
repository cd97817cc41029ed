// The session composer bound to the session controller: draft, availability, queue, typing,
// settings and the launch page's effort.
import { memo, useCallback, useImperativeHandle, useMemo, useRef, useSyncExternalStore, type ReactNode, type Ref } from "react";

import { ParticipantAvatar } from "../session/GeneratedAvatar.tsx";
import type { SessionController } from "../session/session-controller.ts";
import type { SessionSnapshot } from "../session/session-controller-types.ts";
import { createPrefixMap } from "../transcript/prefix-map.ts";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { participantName, typingAnnouncement, typingText } from "../transcript/participants.ts";
import { modeChoices, selectedModeId, effortChoices, selectedEffortId, modelChoices, selectedModelId, offersEffort, planModeOf } from "../transcript/mode-choices.ts";
import type { AcpClientState } from "../chat/acp-state.ts";
import type { LaunchEffortStore } from "../launch/launch-effort-store.ts";
import { composerPlaceholder } from "./composer-state.ts";
import { SESSION_GROUP_ID } from "./composer-ids.ts";
import { ComposerTexts as T } from "./composer-texts.ts";
import type { DraftOptions } from "./composer-drafts.ts";
import { useComposerDraft } from "./use-composer-draft.ts";
import { appendToDraft, contextFigures, contextPercentOf, deliveryHint, dockAvailability, dockPlaceholder, runningLine } from "./dock-model.ts";
import { useLaunchEffort } from "./use-launch-effort.ts";
import { MessageQueue, type QueueItem } from "./message-queue.tsx";
import { promptHistory } from "./prompt-history.ts";
import { isCoarsePointer } from "./prompt-input.tsx";
import { SessionComposer, type ComposerSelectorProps } from "./session-composer.tsx";
import type { ModelOption, SessionModelGroup } from "./model-options.ts";
import { runFork, type ForkStarter } from "./fork-starter.ts";
import { useForkStarter } from "./use-fork-starter.ts";

export interface DockApi {
  insertText(text: string): void;
  focus(): void;
  send(text: string): boolean;
}

export interface HandoffAgent {
  readonly id: string;
  readonly name: string;
  readonly harness?: string;
  readonly harnessLabel?: string;
  readonly models?: readonly ModelOption[];
  readonly disabledReason?: string;
}

export interface DockHandoff {
  readonly startsSandbox: boolean;
  readonly agents: readonly HandoffAgent[];
  readonly disabledReason?: string;
  readonly agentHarness?: string;
  readonly agentName?: string;
}


export interface SessionDockProps {
  readonly chat: SessionController;
  readonly projectId: string;
  readonly runId: string;
  readonly threadId?: string;
  readonly attachmentsEnabled?: boolean;
  readonly readOnly?: boolean;
  readonly hint?: string;
  readonly onHintConsumed?: () => void;
  readonly apiRef?: Ref<DockApi>;
  readonly blockedReason?: string;
  readonly firstPromptQueued?: boolean;
  readonly me?: string;
  readonly searchFiles?: (query: string) => Promise<readonly string[]>;
  readonly agentHarness?: string;
  readonly handoff?: DockHandoff;
  /** Extra content above the composer. */
  readonly dock?: ReactNode;
  readonly canResume?: boolean;
  /** The selector chips (mode, model, effort, context). */
  readonly renderSelectors?: (props: ComposerSelectorProps) => ReactNode;
  readonly startFork?: ForkStarter;
  readonly launchEffort?: LaunchEffortStore;
  readonly draftOptions?: DraftOptions;
  readonly platform?: string;
  readonly coarsePointer?: boolean;
}

const NO_DIRECTORY = new Map();

/** Model groups: this session's models, then one group (or one entry) per agent to continue in. */
export function handoffGroups(handoff: DockHandoff, sessionModels: readonly ModelOption[], modelGroup?: string): SessionModelGroup[] {
  const groups: SessionModelGroup[] = [
    {
      id: SESSION_GROUP_ID,
      label: modelGroup ?? T.thisSession,
      ...(handoff.agentName ? { detail: handoff.agentName } : {}),
      ...(handoff.agentHarness ? { harness: handoff.agentHarness } : {}),
      entries: sessionModels.map((option) => ({ id: option.id, option })),
    },
  ];
  for (const agent of handoff.agents) {
    const reason = agent.disabledReason ?? handoff.disabledReason;
    const disabled = reason ? { disabled: true, subtitle: reason } : {};
    const models: readonly ModelOption[] =
      agent.models && agent.models.length > 0
        ? agent.models
        : [{ id: "", label: agent.name, description: T.ownModel(agent.harnessLabel || "Agent") }];
    groups.push({
      id: agent.id,
      label: T.switchTo(agent.name),
      ...(agent.harness ? { harness: agent.harness } : {}),
      entries: models.map((option) => ({ id: option.id, option, ...disabled })),
    });
  }
  return groups;
}

/** This session's models, each saying whether it takes an effort when the agent tells. */
function sessionModelOptions(chatState: AcpClientState): ModelOption[] {
  const available = chatState.modelState?.availableModels ?? [];
  return modelChoices(chatState).map((choice) => {
    const supportsEffort = available.find((model) => model.modelId === choice.id)?.supportsEffort;
    return supportsEffort === undefined ? choice : { ...choice, supportsEffort };
  });
}

// Everything of the session the dock reads apart from the transcript, of which only the user's
// messages count (prompt history, the running line).
const DOCK_FIELDS = [
  "chatState",
  "status",
  "turnActive",
  "controller",
  "queueRows",
  "queuePaused",
  "waitingOnYou",
  "typists",
  "error",
  "stopPending",
  "midTurnDelivery",
  "driver",
  "runStatus",
  "wakesOnSend",
  "relocating",
  "resumePending",
  "presenceReported",
  "attachPending",
] as const satisfies readonly (keyof SessionSnapshot)[];

export interface DockView {
  /** The snapshot in which a field the dock reads last changed; its transcript may be older. */
  readonly snapshot: SessionSnapshot;
  readonly userMessages: readonly TranscriptMessage[];
}

/**
 * The dock's view of successive snapshots: the same object until a field it reads or a user
 * message changes, so a streaming reply does not render the dock again.
 */
export function dockViewSelector(): (snapshot: SessionSnapshot) => DockView {
  let last: DockView | null = null;
  // The same list while the user's messages are the same objects; a flush maps only its tail.
  const usersOf = createPrefixMap<TranscriptMessage, TranscriptMessage>();
  return (snapshot) => {
    if (last?.snapshot === snapshot) return last;
    const userMessages = usersOf(snapshot.state.transcript.messages, (message, _index, out) => {
      if (message.author === "user") out.push(message);
    });
    const before = last?.snapshot;
    if (before && userMessages === last?.userMessages && DOCK_FIELDS.every((key) => snapshot[key] === before[key])) return last;
    last = { snapshot, userMessages };
    return last;
  };
}

export const SessionDock = memo(function SessionDock(props: SessionDockProps) {
  const { chat, runId, canResume = true, me = "" } = props;
  const select = useMemo(() => dockViewSelector(), [chat]);
  const view = useCallback(() => select(chat.getSnapshot()), [chat, select]);
  const { snapshot, userMessages } = useSyncExternalStore(chat.subscribe, view, view);
  const [draft, setDraftStored] = useComposerDraft(runId, props.draftOptions);
  const textarea = useRef<HTMLTextAreaElement | null>(null);
  const hintRef = useRef(props.hint);
  hintRef.current = props.hint;
  const chatState = snapshot.chatState;
  const plan = planModeOf(chatState);
  const facts = {
    ...(props.blockedReason ? { blockedReason: props.blockedReason } : {}),
    readOnly: props.readOnly === true,
    canResume,
    ...(props.hint ? { hint: props.hint } : {}),
    ...(props.firstPromptQueued ? { firstPromptQueued: true } : {}),
  };
  const availability = dockAvailability(snapshot, facts, plan.active);
  const coarse = props.coarsePointer ?? isCoarsePointer();
  const commands = chatState.commands;
  const midTurn = snapshot.midTurnDelivery ?? null;
  const placeholder =
    dockPlaceholder(snapshot, availability, facts) ??
    composerPlaceholder(availability.state, commands.length > 0, plan.active, availability.canQueue, midTurn, coarse);

  const setDraft = useCallback(
    (text: string) => {
      setDraftStored(text);
      if (text.trim() !== "") {
        chat.notifyTyping();
        if (hintRef.current) props.onHintConsumed?.();
      } else chat.clearTyping();
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [chat, setDraftStored, props.onHintConsumed],
  );

  const focus = () => textarea.current?.focus();
  const runSlashCommand = (text: string) => chat.runSlashCommand(text);

  const submit = (text: string, interrupt: boolean): Promise<unknown> | void => {
    chat.clearError();
    chat.clearTyping();
    if (text === "") return;
    if (text.startsWith("/") && runSlashCommand(text)) {
      setDraftStored("");
      return;
    }
    setDraftStored("");
    return chat.send(text, interrupt).then((sent) => {
      if (!sent) throw new Error(T.sendFailed);
    });
  };

  const launch = useLaunchEffort(
    runId,
    { chatState, phase: snapshot.status.phase, turnActive: snapshot.turnActive },
    (id) => {
      chat.applyLaunchEffort(id);
      return snapshot.status.phase === "ready" && snapshot.controller.role === "controller";
    },
    props.launchEffort,
  );

  const startFork = useForkStarter(props.startFork);

  useImperativeHandle(
    props.apiRef,
    () => ({
      insertText: (text: string) => {
        const trimmed = text.trim();
        if (trimmed !== "") setDraft(appendToDraft(draft, trimmed));
        focus();
      },
      focus,
      send: (text: string) => {
        const trimmed = text.trim();
        if (trimmed === "" || !(availability.ready || availability.canQueue)) return false;
        void submit(trimmed, false)?.catch(() => undefined);
        return true;
      },
    }),
  );

  const modes = modeChoices(chatState);
  const models: ModelOption[] = sessionModelOptions(chatState);
  const efforts = offersEffort(chatState) ? effortChoices(chatState) : [];
  const history = useMemo(() => promptHistory(userMessages, me || undefined), [userMessages, me]);
  const figures = contextFigures(chatState);
  const contextPercent = contextPercentOf(figures);

  const rows = snapshot.queueRows;
  const queued: QueueItem[] = rows.map((row) => ({
    id: row.id,
    text: row.text,
    status: row.status,
    ...(row.error ? { error: row.error } : {}),
    author: row.mine ? T.you : participantName({ ...(row.authorUserId ? { userId: row.authorUserId } : {}) }, NO_DIRECTORY),
    editable: row.mine,
    actionable: row.mine,
  }));
  const editRow = (id: string) => {
    const row = rows.find((candidate) => candidate.id === id);
    if (!row || !chat.withdrawQueued(id)) return;
    setDraft(appendToDraft(draft, row.text));
    focus();
  };
  const queueSlot = (
    <>
      {queued.length > 0 ? (
        <MessageQueue
          label={T.queuedMessages}
          {...(snapshot.turnActive ? { running: runningLine(userMessages) } : {})}
          queued={queued}
          paused={snapshot.queuePaused}
          delivery={deliveryHint(snapshot.turnActive, snapshot.waitingOnYou, midTurn)}
          onCancel={(id) => void chat.withdrawQueued(id)}
          onRetry={(id) => void chat.retryQueued(id)}
          onSendNow={(id) => void chat.sendQueuedNow(id)}
          onEdit={editRow}
        />
      ) : null}
      {props.dock}
      <TypingLine typists={snapshot.typists} />
    </>
  );

  const handoffModelGroups = props.handoff && props.handoff.agents.length > 0 ? handoffGroups(props.handoff, models) : undefined;

  return (
    <div ref={(element) => void (textarea.current = element?.querySelector("textarea") ?? null)} data-session-dock="">
      <SessionComposer
        draft={draft}
        busy={snapshot.turnActive}
        ready={availability.ready}
        canQueue={availability.canQueue}
        queueSlot={queueSlot}
        placeholder={placeholder}
        {...(availability.connectionLine || snapshot.error ? { configurationError: snapshot.error ?? availability.connectionLine } : {})}
        {...(availability.message ? { availabilityMessage: availability.message } : {})}
        availabilityBusy={availability.messageBusy}
        {...(modes.length > 0
          ? { modeOptions: modes, modeId: selectedModeId(chatState), onModeChange: (id: string) => void chat.selectMode(id) }
          : {})}
        {...(models.length > 0 ? { modelOptions: models, modelId: selectedModelId(chatState), onModelChange: (id: string) => void chat.setModel(id) } : {})}
        {...(props.agentHarness ? { modelHarness: props.agentHarness } : {})}
        {...(handoffModelGroups
          ? {
              handoffModelGroups,
              onHandoffModel: (agentId: string, model: ModelOption) => {
                const modelId = model.id;
                void runFork(startFork, {
                  projectId: props.projectId,
                  runId,
                  agentDefinitionId: agentId,
                  startsSandbox: props.handoff?.startsSandbox ?? false,
                  ...(modelId ? { modelId } : {}),
                });
              },
            }
          : {})}
        {...(efforts.length > 0
          ? {
              effortOptions: efforts,
              effortId: selectedEffortId(chatState),
              onEffortChange: (id: string) => {
                launch.cancel();
                return chat.setEffort(id);
              },
            }
          : {})}
        {...(contextPercent !== undefined ? { contextPercent } : {})}
        {...(figures ? { contextUsage: figures } : {})}
        {...(chatState.compaction?.state === "running" ? { compacting: true } : {})}
        commandOptions={commands}
        onRunCommand={(command) => runSlashCommand(`/${command.name.replace(/^\/+/, "")}`)}
        queueLabel={availability.queueLabel}
        onDraftChange={setDraft}
        onSubmit={(text) => submit(text, false)}
        onInterruptAndSend={(text) => submit(text, true)}
        onCancelTurn={() => void chat.stopTurn()}
        stopPending={snapshot.stopPending}
        promptHistory={history}
        attachmentsEnabled={props.attachmentsEnabled ?? false}
        {...(props.renderSelectors ? { renderSelectors: props.renderSelectors } : {})}
        {...(props.platform !== undefined ? { platform: props.platform } : {})}
        coarsePointer={coarse}
      />
    </div>
  );
});

function TypingLine({ typists }: { readonly typists: readonly { readonly userId: string; readonly email: string }[] }) {
  const text = typingText(typists, NO_DIRECTORY);
  if (!text) return null;
  return (
    <div className="flex items-center gap-2 text-xs text-muted-foreground" data-typing="">
      <span className="flex -space-x-1" aria-hidden="true">
        {typists.slice(0, 2).map((typist) => (
          <ParticipantAvatar key={typist.userId || typist.email} participant={typist} directory={NO_DIRECTORY} />
        ))}
      </span>
      <span aria-hidden="true">{text}</span>
      <span aria-hidden="true" className="inline-flex gap-0.5">
        {[0, 150, 300].map((delay) => (
          <span key={delay} className="size-1 animate-pulse rounded-full bg-current" style={{ animationDelay: `${delay}ms` }} />
        ))}
      </span>
      <span className="sr-only">{typingAnnouncement(typists, NO_DIRECTORY)}</span>
    </div>
  );
}
