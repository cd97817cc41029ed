import type { AttachSessionErrorCode } from "./attach-session-error.ts";

export type TerminalPhase =
  | "idle"
  | "offline"
  | "requesting"
  | "connecting"
  | "authenticating"
  | "resuming"
  | "opening"
  | "connected"
  | "reconnecting"
  | "error"
  | "closed";

export interface TerminalAttachStatus {
  readonly phase: TerminalPhase;
  readonly attempt: number;
  readonly message: string;
  readonly retryInMs?: number;
  readonly code?: AttachSessionErrorCode;
}

/** The sentences of the terminal channel. */
export const TerminalSentences = {
  idle: "Terminal is ready to connect.",
  offline: "Network connection is offline.",
  requesting: "Requesting a short-lived attach session.",
  connecting: "Opening the secure terminal transport.",
  authenticating: "Authenticating the run binding.",
  resuming: (lastSeq: number) => `Resuming after frame ${lastSeq}.`,
  opening: "Binding the live runtime terminal.",
  connected: "Live runtime terminal attached.",
  closed: "Terminal connection closed.",
  bindingRejected: "Attach session binding was rejected.",
  bindingChanged: "Terminal reconnect binding changed unexpectedly.",
  urlRejected: "Attach URL failed secure transport validation.",
  openFailed: "Secure terminal transport could not be opened.",
  openTimedOut: "Attach transport timed out.",
  subprotocol: "Attach subprotocol was not negotiated.",
  authTimedOut: "Attach authentication timed out.",
  authNotSent: "Attach authentication could not be sent.",
  binaryFrame: "Attach transport sent a prohibited binary message.",
  invalidFrame: "Attach stream sent an invalid frame.",
  socketError: "Secure terminal transport reported an error.",
  interrupted: "Secure terminal transport was interrupted.",
  authRejected: "Terminal authentication was rejected. Reconnect to request a fresh credential.",
  authBinding: "Terminal authentication binding did not match the requested runtime.",
  authProtocol: "Attach authentication response violated the terminal protocol.",
  resumeNotSent: "Terminal resume request could not be sent.",
  openNotSent: "Runtime terminal open could not be sent.",
  uncorrelatedResync: "Attach stream sent an uncorrelated resync response.",
  resyncBinding: "Resync snapshot did not match the run binding.",
  resynchronized: "Terminal stream resynchronized.",
  uncorrelatedResume: "Attach stream sent an uncorrelated resume acknowledgement.",
  resumed: "Terminal stream resumed.",
  reattaching: " Reattaching the live runtime.",
  reattachNotSent: "Runtime terminal reattach could not be sent.",
  gap: (lastSeq: number) => `Replay gap detected after frame ${lastSeq}.`,
  frameFamily: "Attach stream sent a prohibited frame family.",
  otherTerminal: "Runtime binding mismatch detected.",
  runtimeError: "Runtime terminal reported an error.",
  exited: "Runtime terminal exited.",
  unrecognized: "Runtime terminal sent an unrecognized frame.",
  unavailable: "Terminal transport remains unavailable. Reconnect when ready.",
} as const;
