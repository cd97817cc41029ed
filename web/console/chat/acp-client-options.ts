import type { AcpBinding } from "./acp-binding.ts";
import type { AttachScheduler } from "./attach-scheduler.ts";
import type { AttachSessionApi } from "./attach-session-api.ts";
import type { AttachStatus } from "./attach-status.ts";
import type { JsonObject } from "./json-values.ts";
import type { ThreadMode } from "./thread-mode.ts";

/** What the client needs of a WebSocket; the platform one and `ws` both fit. */
export interface AttachSocket {
  readonly readyState: number;
  readonly protocol?: string;
  binaryType: string;
  send(data: string): void;
  close(code?: number, reason?: string): void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { readonly data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: { readonly code: number; readonly reason: string }) => void) | null;
}

export type AttachSocketFactory = (url: string, subprotocol: string) => AttachSocket;

export const SOCKET_CONNECTING = 0;
export const SOCKET_OPEN = 1;

export type AttachmentRole = "controller" | "observer";

export interface ControllerChange {
  readonly role: AttachmentRole;
  readonly reason?: string;
  readonly canTakeControl: boolean;
}

export interface PresenceEntry {
  readonly attachSessionId: string;
  readonly userId: string;
  readonly email: string;
  readonly canDrive: boolean;
  readonly attachedAt?: string;
}

/** The protocol state the chat shows; its records are filled by the protocol surface. */
export interface AcpClientState {
  readonly usage: unknown;
  readonly contextPercent: number | null;
  readonly lastTurnUsage: unknown;
  readonly cumulativeUsage: unknown;
  readonly sessionTitle: string | null;
  readonly agentActivity: "active" | "idle" | null;
  readonly modeState: unknown;
  readonly planMode: unknown;
  readonly modelState: unknown;
  readonly effortState: unknown;
  readonly configOptions: unknown;
  readonly commands: readonly unknown[];
}

export const initialAcpClientState: AcpClientState = {
  usage: null,
  contextPercent: null,
  lastTurnUsage: null,
  cumulativeUsage: null,
  sessionTitle: null,
  agentActivity: null,
  modeState: null,
  planMode: null,
  modelState: null,
  effortState: null,
  configOptions: null,
  commands: [],
};

export interface AcpClientCallbacks {
  onStatus?(status: AttachStatus): void;
  onBinding?(binding: AcpBinding): void;
  onSequence?(seq: number): void;
  onControllerChange?(change: ControllerChange): void;
  onPresenceChange?(presence: readonly PresenceEntry[]): void;
  onStateChange?(state: AcpClientState): void;
  onResync?(snapshot: JsonObject): void;
}

export interface ResumeCursor {
  readonly runtimeSessionId?: string;
  readonly runtimeId: string;
  readonly threadId: string;
  readonly assignmentGeneration: number;
  readonly lastSequence: number;
}

export interface AcpClientOptions {
  readonly runId: string;
  readonly attachSessions: AttachSessionApi;
  readonly threadMode?: ThreadMode;
  readonly threadId?: string;
  readonly callbacks?: AcpClientCallbacks;
  readonly webSocketFactory?: AttachSocketFactory;
  readonly scheduler?: AttachScheduler;
  readonly reconnectBaseMs?: number;
  readonly reconnectMaxMs?: number;
  readonly maxReconnectAttempts?: number;
  readonly random?: () => number;
  /** Only for a page itself served over plain http from a loopback host. */
  readonly allowInsecureLocalhost?: boolean;
  readonly initialLastSequence?: number;
  readonly cwd?: string;
  readonly isOnline?: boolean;
  readonly resumeCursor?: ResumeCursor;
}
