export type AttachPhase =
  | "idle"
  | "offline"
  | "requesting"
  | "connecting"
  | "authenticating"
  | "resuming"
  | "initializing"
  | "ready"
  | "reconnecting"
  | "error"
  | "closed";

export interface AttachStatus {
  readonly phase: AttachPhase;
  readonly attempt: number;
  readonly message: string;
  readonly retryInMs?: number;
}

/** The sentences of the chat channel, one table so tests and views read the same words. */
export const ChatSentences = {
  idle: "Chat is ready to connect.",
  offline: "Network connection is offline.",
  requesting: "Requesting a short-lived ACP attach session.",
  connecting: "Opening the secure ACP transport.",
  authenticating: "Authenticating the run binding.",
  resuming: (lastSeq: number) => `Restoring live controls after frame ${lastSeq}.`,
  preparing: "Preparing the agent session.",
  initializing: "Initializing the ACP session.",
  resumed: "Live ACP thread resumed.",
  attached: "Live ACP thread attached.",
  resynchronized: "Live ACP thread resynchronized.",
  closed: "Chat connection closed.",
  mintFailed: "The control plane could not open an ACP attach session.",
  bindingRejected: "Attach session binding was rejected.",
  urlRejected: "Attach URL failed secure transport validation.",
  openFailed: "Secure ACP transport could not be opened.",
  openTimedOut: "ACP transport timed out.",
  subprotocol: "ACP subprotocol was not negotiated.",
  authTimedOut: "ACP authentication timed out.",
  authNotSent: "ACP authentication could not be sent.",
  binaryFrame: "ACP transport sent a prohibited binary message.",
  authRejected: "ACP authentication was rejected.",
  authMalformed: "ACP authentication response was malformed.",
  authBinding: "ACP authentication binding mismatch.",
  authHead: "ACP authentication missing replay head.",
  gap: (lastSeq: number) => `Replay gap detected after frame ${lastSeq}.`,
  renewing: "Renewing the chat credential.",
  renewingAgain: "The sandbox rejected this chat credential. Requesting a fresh one.",
  renewalsExhausted: "The sandbox repeatedly rejected fresh chat credentials. Retry when the sandbox is ready.",
  snapshotNotRequested: "ACP runtime snapshot could not be requested.",
  snapshotNotRestored: "ACP runtime snapshot could not be restored.",
  snapshotMalformed: "ACP runtime snapshot was malformed.",
  requestFailed: (kind: string, detail: string) => (detail ? `ACP ${kind} request failed: ${detail}` : `ACP ${kind} request failed.`),
  providerCredentials: "The agent provider rejected its credentials. Reconnect the AI account, then retry.",
  interrupted: (description: string) =>
    description ? `Secure ACP transport was interrupted (${description}).` : "Secure ACP transport was interrupted.",
  observerEnded: (description: string) =>
    description
      ? `Live observer connection ended (${description}). Take control to reconnect.`
      : "Live observer connection ended. Take control to reconnect.",
  unreachable: "The sandbox is no longer reachable. Reconnect when ready.",
  replacementThread: "The replacement ACP attach session changed its durable thread.",
  refreshedBinding: "The refreshed ACP attach session changed its durable binding.",
} as const;

/** How a close reads in a sentence: "code N" (not for 0 and 1000) and the trimmed reason. */
export function closeDescription(code: number, reason: string): string {
  const parts: string[] = [];
  if (code !== 0 && code !== 1000) parts.push(`code ${code}`);
  const trimmed = reason.trim();
  if (trimmed) parts.push(trimmed);
  return parts.join(": ");
}
