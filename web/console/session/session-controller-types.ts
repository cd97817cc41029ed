// What the session controller is given and what it shows.
import type { SubmitPromptArgs, SubmittedAction } from "../../api/actions/run-actions.ts";
import type { Timers } from "../../api/transport/timers.ts";
import type { FlushGate } from "./input-first.ts";
import type { AcpClientState, AttachmentRole, PresenceEntry } from "../chat/acp-client-options.ts";
import type { DetectedPort } from "../chat/acp-events.ts";
import type { AttachSessionApi } from "../chat/attach-session-api.ts";
import type { AttachStatus } from "../chat/attach-status.ts";
import type { StorageArea } from "../projects/browser-store.ts";
import type { SessionState } from "../transcript/session-state.ts";
import type { QueueRow } from "./outbox.ts";
import type { Clock, PageEventTarget } from "./page-environment.ts";
import type { ReconciliationTexts } from "./reconciliation-texts.ts";
import type { PolledRunStatus } from "./run-ready-poller.ts";
import type { SessionConnectionFactory } from "./session-connection.ts";

export const ControllerTimings = {
  batchMs: 50,
  cursorMs: 1_000,
  typingSpacingMs: 2_000,
  typingLifetimeMs: 5_000,
  agentTurnIdleMs: 15_000,
  modeSettleMs: 1_500,
  resumeNoteMs: 300_000,
  wakePollMs: 3_000,
} as const;

export type SubmitPrompt = (args: SubmitPromptArgs) => Promise<
  { readonly status: "ok"; readonly action: Pick<SubmittedAction, "id" | "status"> } | { readonly status: "error"; readonly error: string }
>;

export interface SessionControllerInputs {
  readonly runId: string;
  /** Empty for the run's own thread. */
  readonly threadId: string;
  readonly initialLastSequence?: number;
  readonly readOnly?: boolean;
  readonly attachSessions: AttachSessionApi;
  /** The chat attach client unless given. */
  readonly createConnection?: SessionConnectionFactory;
  readonly me?: string;
  readonly submitPrompt: SubmitPrompt;
  readonly recordPermissionDecision: (args: {
    runId?: string;
    permissionRequestId: string;
    decision: string;
    selectedOptionId?: string;
  }) => Promise<unknown>;
  readonly fetchRunStatus: (runId: string) => Promise<PolledRunStatus | null | undefined>;
  readonly initialRunStatus?: string | null;
  readonly initialFailureReason?: string;
  readonly wakesOnSend?: boolean;
  readonly agentHarness?: string;
  readonly now?: Clock;
  /** The wording of refused prompts and session notices; the transcript's own unless given. */
  readonly texts?: ReconciliationTexts;
}

/** The page around the controller; each part defaults to the real one. */
export interface SessionEnvironment {
  readonly timers?: Timers;
  /**
   * When a batch of chat events is handed to the reducer once its window ends: the page's
   * input-first gate by default, at once when `timers` is given (a test that drives the timers
   * drives the flushes too).
   */
  readonly flushGate?: FlushGate;
  readonly storage?: StorageArea | null;
  readonly random?: () => number;
  readonly randomUUID?: (() => string) | null;
  readonly events?: PageEventTarget | null;
  readonly isOnline?: () => boolean;
  readonly isVisible?: () => boolean;
  readonly location?: { readonly protocol: string; readonly hostname: string; readonly pathname?: string };
  readonly reload?: () => void;
  readonly release?: string;
}

export interface ControllerRole {
  readonly role: AttachmentRole;
  readonly canTakeControl: boolean;
}

export interface TurnDriver {
  readonly userId: string;
  readonly email: string;
}

export interface SessionSnapshot {
  readonly state: SessionState;
  readonly chatState: AcpClientState;
  readonly midTurnDelivery: AcpClientState["midTurnDelivery"] | null;
  readonly waitingOnYou: boolean;
  readonly queueRows: readonly QueueRow[];
  readonly status: AttachStatus;
  readonly controller: ControllerRole;
  readonly presence: readonly PresenceEntry[];
  readonly presenceReported: boolean;
  readonly driver: TurnDriver | null;
  readonly turnDriver: TurnDriver | null;
  readonly typists: readonly TurnDriver[];
  readonly runStatus: string | null;
  readonly wakesOnSend: boolean;
  readonly resumePending: boolean;
  readonly relocating: boolean;
  readonly relocatingSince: number | null;
  readonly attachPending: boolean;
  readonly detectedPorts: readonly DetectedPort[];
  readonly bootDetail: string;
  readonly wakeDetail: string;
  readonly failureReason: string;
  readonly hasRunningTool: boolean;
  readonly turnActive: boolean;
  readonly stopPending: boolean;
  readonly queuePaused: boolean;
  readonly error: string | null;
  readonly disabled: boolean;
  readonly sendingDisabled: boolean;
}

