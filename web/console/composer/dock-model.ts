// What the session dock derives from the session controller for the composer.
import type { SessionSnapshot } from "../session/session-controller-types.ts";
import { participantName } from "../transcript/participants.ts";
import { isAccountMovedNotice, isReclaimNotice, workflowStageLabel, workflowStageOf } from "../transcript/system-notice-classifier.ts";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { composerAcceptsInput, composerBanner, composerState, type ComposerState } from "./composer-state.ts";
import { ComposerTexts as T } from "./composer-texts.ts";
import { messageTextBlocks } from "./prompt-history.ts";
import type { AcpClientState } from "../chat/acp-state.ts";
import { creditsOf, modelUsageOf, tokenUsageOf, usagePercent, type Credits, type ModelUsage, type TokenUsage } from "./usage-meters.ts";

const NO_DIRECTORY = new Map();
const QUEUEABLE_STATUSES: ReadonlySet<string | null> = new Set([null, "queued", "provisioning", "running"]);

export interface DockFacts {
  readonly blockedReason?: string;
  readonly readOnly?: boolean;
  readonly canResume: boolean;
  readonly hint?: string;
  readonly firstPromptQueued?: boolean;
}

export interface DockAvailability {
  readonly state: ComposerState;
  readonly driverName?: string;
  readonly canQueue: boolean;
  readonly ready: boolean;
  readonly pausedHere: boolean;
  readonly connectionLine?: string;
  readonly message?: string;
  readonly messageBusy: boolean;
  readonly queueLabel: string;
}

export function driverName(snapshot: Pick<SessionSnapshot, "driver">): string | undefined {
  return snapshot.driver ? participantName(snapshot.driver, NO_DIRECTORY) : undefined;
}

export function dockAvailability(snapshot: SessionSnapshot, facts: DockFacts, planActive: boolean): DockAvailability {
  const driver = driverName(snapshot);
  const paused = snapshot.runStatus === "paused";
  const wakes = snapshot.wakesOnSend && facts.canResume;
  const state = composerState({
    mode: "remote",
    phase: snapshot.relocating ? "reconnecting" : snapshot.status.phase,
    role: snapshot.controller.role === "observer" ? "observer" : "controller",
    canTakeControl: snapshot.controller.canTakeControl,
    turnActive: snapshot.turnActive,
    paused,
    resuming: snapshot.resumePending,
    wakesOnSend: wakes,
    presenceReported: snapshot.presenceReported,
    ...(driver ? { driver } : {}),
  });
  const canQueue =
    !facts.blockedReason &&
    !facts.readOnly &&
    snapshot.controller.role === "controller" &&
    (QUEUEABLE_STATUSES.has(snapshot.runStatus) || (paused && wakes));
  const ready = !facts.blockedReason && composerAcceptsInput(state);
  // A paused session that this user cannot resume from here.
  const pausedNotHere = paused && !facts.canResume;
  const connectionLine = connectionLineOf(state, canQueue);
  let message: string | undefined;
  if (facts.hint) message = facts.hint;
  else if (facts.blockedReason) message = facts.blockedReason;
  else if (pausedNotHere) message = snapshot.wakesOnSend ? T.askToWake : T.askToResume;
  else if (state.kind === "waking" && snapshot.turnActive) message = undefined;
  else message = composerBanner(state, planActive, canQueue) ?? (snapshot.turnActive && snapshot.waitingOnYou ? T.waitingForAnswer : undefined);
  const messageBusy = !facts.hint && !facts.blockedReason && (state.kind === "resuming" || state.kind === "waking");
  return {
    state,
    ...(driver ? { driverName: driver } : {}),
    canQueue,
    ready,
    pausedHere: !pausedNotHere,
    ...(connectionLine ? { connectionLine } : {}),
    ...(message ? { message } : {}),
    messageBusy,
    queueLabel: driver ? T.queueBehind(driver) : T.queue,
  };
}

function connectionLineOf(state: ComposerState, canQueue: boolean): string | undefined {
  if (state.kind !== "connecting") return undefined;
  const line = state.phase === "offline" ? T.offline : state.phase === "error" ? T.unreachable : state.phase === "closed" ? T.closed : undefined;
  return line && canQueue ? line + T.willWait : line;
}

/** The dock's own placeholder, or none for the state's. */
export function dockPlaceholder(snapshot: SessionSnapshot, availability: DockAvailability, facts: DockFacts): string | undefined {
  if (snapshot.attachPending && availability.canQueue) return facts.firstPromptQueued ? T.addMore : T.describeTask;
  if (!availability.pausedHere) return snapshot.wakesOnSend ? T.sandboxAsleepAsk : T.sandboxPausedAsk;
  return undefined;
}

export function deliveryHint(turnActive: boolean, waitingOnYou: boolean, midTurnDelivery: string | null | undefined): string {
  const nextStep = midTurnDelivery === "next_step";
  if (!turnActive) return T.sendsNext;
  if (waitingOnYou) return nextStep ? T.afterAnswerNextStep : T.afterAnswerTurnEnds;
  return nextStep ? T.joinsAtNextStep : T.sendsWhenTurnEnds;
}

/** The prompt of the running turn: its workflow stage, else its text. */
export function runningLine(messages: readonly TranscriptMessage[]): string | undefined {
  for (let index = messages.length - 1; index >= 0; index -= 1) {
    const message = messages[index] as TranscriptMessage;
    if (message.author !== "user" || isReclaimNotice(message) || isAccountMovedNotice(message)) continue;
    const stage = workflowStageOf(message);
    if (stage) return workflowStageLabel(stage);
    const text = message.blocks.flatMap((block) => (block.kind === "text" && block.text.trim() !== "" ? [block.text.trim()] : [])).join(" ");
    return text === "" ? undefined : text;
  }
  return undefined;
}

/** The draft with a text appended after a blank line. */
export function appendToDraft(draft: string, text: string): string {
  const base = draft.replace(/\s+$/, "");
  return base === "" ? text : `${base}\n\n${text}`;
}

export { messageTextBlocks };

/** What the context gauge is given: token figures, else the agent's own percent. */
export interface ContextFigures {
  readonly used?: number;
  readonly size?: number;
  readonly percent?: number;
  readonly cost?: { readonly amount: number; readonly currency: string };
  readonly rateLimit?: AcpClientState["rateLimit"];
  readonly tokens?: TokenUsage;
  readonly modelUsage?: ModelUsage[];
  readonly credits?: Credits;
}

export function contextFigures(chatState: AcpClientState): ContextFigures | undefined {
  const tokens = tokenUsageOf(chatState.lastTurnUsage);
  const credits = creditsOf(chatState.lastTurnUsage, chatState.cumulativeUsage);
  const extras = { ...(tokens ? { tokens } : {}), ...(credits ? { credits } : {}) };
  const usage = chatState.usage;
  if (usage) {
    const modelUsage = modelUsageOf(chatState.turnQuota);
    return {
      used: usage.used,
      size: usage.size,
      ...(usage.cost ? { cost: usage.cost } : {}),
      ...(chatState.rateLimit ? { rateLimit: chatState.rateLimit } : {}),
      ...extras,
      ...(modelUsage ? { modelUsage } : {}),
    };
  }
  if (chatState.contextPercent !== null && chatState.contextPercent !== undefined) return { percent: chatState.contextPercent, ...extras };
  return undefined;
}

export function contextPercentOf(figures: ContextFigures | undefined): number | undefined {
  return figures ? usagePercent(figures) : undefined;
}
