import type { AcpClientCallbacks } from "./acp-events.ts";
import type { AttachScheduler } from "./attach-scheduler.ts";
import type { AttachSessionApi } from "./attach-session-api.ts";
import type { ChatProtocolConfig } from "./chat-deployment.ts";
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

export { initialAcpClientState } from "./acp-state.ts";
export type { AcpClientState } from "./acp-state.ts";
export type { AcpClientCallbacks, AttachmentRole, ControllerChange, PresenceEntry } from "./acp-events.ts";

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
  /** The Kiro method domain and the sign-in hosts; the deployment's by default. */
  readonly protocolConfig?: ChatProtocolConfig;
  /** The clock for receipt times; the platform clock by default. */
  readonly now?: () => Date;
  /** The random part of new client message ids; a random UUID by default. */
  readonly randomId?: () => string;
}
