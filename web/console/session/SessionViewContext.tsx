// The per-session context that rows, cards and the session menu read. Outside a session view
// every operation is inert or rejects with a fixed sentence.
import { createContext, useContext, type ReactNode } from "react";

import type { ActionResult, ForkRunArgs, RunActions } from "../../api/actions/run-actions.ts";
import type { ForkStarter } from "../composer/fork-starter.ts";
import type { AskUserAnswer, PermissionOutcome } from "../chat/acp-events.ts";
import type { BackgroundTask, SandboxActivity } from "../chat/acp-state.ts";
import type { PlanProgressModel } from "../rows/plan-model.ts";
import type { ParticipantDirectory } from "../transcript/participants.ts";
import type { PermissionItem } from "../transcript/session-state.ts";
import { DEFAULT_AGENT_NAME } from "./view-rules.ts";

/** Plan progress of the plan cards and the step bar, computed by the session view from the transcript. */
export type PlanProgress = PlanProgressModel;

export const EMPTY_PLAN_PROGRESS: PlanProgress = Object.freeze({ snapshots: [], timing: {}, revision: 1, failed: false, stale: null });

export interface SessionViewContextValue {
  readonly agentName: string;
  readonly me: string;
  readonly directory: ParticipantDirectory;
  readonly shared?: boolean;
  readonly canAnswer: boolean;
  readonly answerBlockedReason?: string;
  readonly turnStartedAt: number | null;
  readonly now: () => number;
  readonly plan: PlanProgress;
  readonly sandboxActivity: SandboxActivity | null;
  readonly asleep?: boolean;
  readonly waking?: boolean;
  readonly wakeDetail?: string;
  pendingPermission(toolCallId: string): PermissionItem | undefined;
  backgroundTask(toolCallId: string): BackgroundTask | undefined;
  stopBackgroundTask(id: string): boolean;
  respondPermission(key: string, outcome: PermissionOutcome): void;
  respondPlanReview(key: string, decision: string): void;
  respondAskUser(key: string, answer: AskUserAnswer): void;
  respondUrlElicitation(key: string, action: string): void;
  dismissAttention(key: string): void;
  focusComposer(hint?: string): void;
  forkRun(args: ForkRunArgs): Promise<ActionResult<{ runId: string }>>;
  archiveRun(args: { runId: string }): Promise<ActionResult<{ sandboxStopped: boolean }>>;
  unarchiveRun(args: { runId: string }): Promise<ActionResult>;
  resumeSandbox(): Promise<ActionResult>;
  readonly wakeArchivedSandbox?: RunActions["wakeArchivedSandbox"];
  readonly stopTurn?: () => boolean;
  /** The fork flow, with its confirmation when the fork starts the sandbox. */
  readonly startFork?: ForkStarter;
  readonly forkRunning?: boolean;
  readonly forkFromMessage?: (messageId: string) => ReactNode;
  readonly editFromMessage?: (forkMessageId: string | undefined, text: string) => ReactNode;
}

const rejectWith = (error: string) => async () => ({ status: "error", error }) as const;
const inert = () => {};

export const OUTSIDE_SESSION_VIEW: SessionViewContextValue = Object.freeze({
  agentName: DEFAULT_AGENT_NAME,
  me: "",
  directory: new Map(),
  canAnswer: true,
  turnStartedAt: null,
  now: () => Date.now(),
  plan: EMPTY_PLAN_PROGRESS,
  sandboxActivity: null,
  pendingPermission: () => undefined,
  backgroundTask: () => undefined,
  stopBackgroundTask: () => false,
  respondPermission: inert,
  respondPlanReview: inert,
  respondAskUser: inert,
  respondUrlElicitation: inert,
  dismissAttention: inert,
  focusComposer: inert,
  forkRun: rejectWith("Forking is not available here."),
  archiveRun: rejectWith("Archiving is not available here."),
  unarchiveRun: rejectWith("Unarchiving is not available here."),
  resumeSandbox: rejectWith("Resuming is not available here."),
});

const Context = createContext<SessionViewContextValue>(OUTSIDE_SESSION_VIEW);

export const SessionViewContextProvider = Context.Provider;

export function useSessionViewContext(): SessionViewContextValue {
  return useContext(Context);
}
