import { isNonNegativeSafeInteger, isObject, isPositiveSafeInteger, type JsonObject } from "../chat/json-values.ts";
import { base64ToBytes, bytesToBase64, utf8Bytes } from "./terminal-bytes.ts";

export const TERMINAL_ROUTE_KIND = "human_terminal";
export const MAX_SHELLS = 8;

/** The identity fields of a terminal binding as they travel on the wire. */
export interface TerminalWireBinding {
  readonly runId: string;
  readonly routeKind: typeof TERMINAL_ROUTE_KIND;
  readonly attachSessionId: string;
  readonly runtimeId: string;
  readonly assignmentGeneration: number;
}

export interface TerminalSize {
  readonly cols: number;
  readonly rows: number;
}

/** Shells are numbered 1 to 8. */
export function shellNumber(shell: number): number {
  if (!Number.isFinite(shell)) return 1;
  return Math.min(MAX_SHELLS, Math.max(1, Math.trunc(shell)));
}

/** Shell 1 is the runtime's own terminal; the others carry their number. */
export function terminalIdFor(runtimeId: string, shell: number): string {
  const number = shellNumber(shell);
  return number === 1 ? runtimeId : `${runtimeId}-t${number}`;
}

function dimension(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return 1;
  return Math.min(65_535, Math.max(1, Math.trunc(value)));
}

export function normaliseSize(cols: unknown, rows: unknown): TerminalSize {
  return { cols: dimension(cols), rows: dimension(rows) };
}

// ---- client to server ----

export const clientFrames = {
  auth: (generation: number, jwt: string, binding: TerminalWireBinding) => ({
    ch: "system",
    type: "auth",
    id: `auth-${generation}`,
    version: 1,
    jwt,
    binding,
  }),
  resume: (lastSeq: number, binding: TerminalWireBinding) => ({
    ch: "system",
    type: "resume",
    id: `resume-${lastSeq}`,
    version: 1,
    binding,
    lastSeq,
  }),
  open: (id: string, size: TerminalSize) => ({ ch: "terminal", type: "open", id, ...normaliseSize(size.cols, size.rows) }),
  data: (id: string, text: string) => ({ ch: "terminal", type: "data", id, data: bytesToBase64(utf8Bytes(text)) }),
  resize: (id: string, size: TerminalSize) => ({ ch: "terminal", type: "resize", id, ...normaliseSize(size.cols, size.rows) }),
  close: (id: string) => ({ ch: "terminal", type: "close", id }),
} as const;

// ---- server to client ----

export type ServerFrame =
  | {
      readonly kind: "auth_ok";
      readonly id: string | number | undefined;
      readonly binding: TerminalWireBinding | undefined;
      readonly headSeq: number | undefined;
      readonly version: number | undefined;
      readonly actor: string | undefined;
      readonly seq?: number;
    }
  | { readonly kind: "auth_error"; readonly id: string | number | undefined; readonly error: string; readonly seq?: number }
  | {
      readonly kind: "resume_ok";
      readonly id: string | number | undefined;
      readonly replayedThroughSeq?: number;
      readonly headSeq?: number;
      readonly seq?: number;
    }
  | {
      readonly kind: "resync";
      readonly id: string | number | undefined;
      readonly reason?: string;
      readonly snapshot: JsonObject;
      readonly seq?: number;
    }
  | { readonly kind: "pong"; readonly seq?: number }
  | { readonly kind: "system"; readonly type: string; readonly seq?: number }
  | {
      readonly kind: "terminal";
      readonly terminalId: string;
      readonly type: string;
      readonly error?: string;
      readonly exitCode?: number;
      readonly data?: Uint8Array;
      readonly seq?: number;
    }
  | { readonly kind: "foreign"; readonly seq?: number };

function idOf(value: unknown): string | number | undefined {
  return typeof value === "string" || typeof value === "number" ? value : undefined;
}

function text(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

function wireBinding(value: unknown): TerminalWireBinding | undefined {
  if (!isObject(value)) return undefined;
  const { runId, routeKind, attachSessionId, runtimeId, assignmentGeneration } = value;
  if (typeof runId !== "string" || routeKind !== TERMINAL_ROUTE_KIND) return undefined;
  if (typeof attachSessionId !== "string" || typeof runtimeId !== "string" || !isPositiveSafeInteger(assignmentGeneration)) return undefined;
  return { runId, routeKind, attachSessionId, runtimeId, assignmentGeneration };
}

function optionalNumber<K extends string>(key: K, value: unknown): { [P in K]?: number } {
  return (isNonNegativeSafeInteger(value) ? { [key]: value } : {}) as { [P in K]?: number };
}

function systemFrame(frame: JsonObject, seq: { seq?: number }): ServerFrame {
  const type = text(frame.type) ?? "";
  switch (type) {
    case "auth_ok":
      return {
        kind: "auth_ok",
        id: idOf(frame.id),
        binding: wireBinding(frame.binding),
        headSeq: isNonNegativeSafeInteger(frame.headSeq) ? frame.headSeq : undefined,
        version: typeof frame.version === "number" ? frame.version : undefined,
        actor: text(frame.actor),
        ...seq,
      };
    case "auth_error":
      return { kind: "auth_error", id: idOf(frame.id), error: text(frame.error) || "authentication_failed", ...seq };
    case "resume_ok":
      return {
        kind: "resume_ok",
        id: idOf(frame.id),
        ...optionalNumber("replayedThroughSeq", frame.replayedThroughSeq),
        ...optionalNumber("headSeq", frame.headSeq),
        ...seq,
      };
    case "resync": {
      const snapshot = isObject(frame.snapshot) ? frame.snapshot : {};
      const reason = text(frame.reason);
      const snapshotHead = isNonNegativeSafeInteger(snapshot.headSeq) ? { seq: snapshot.headSeq } : {};
      return { kind: "resync", id: idOf(frame.id), ...(reason ? { reason } : {}), snapshot, ...snapshotHead, ...seq };
    }
    case "pong":
      return { kind: "pong", ...seq };
    default:
      return { kind: "system", type, ...seq };
  }
}

/** Reads one text message of the terminal channel; undefined when it is no valid frame. */
export function parseTerminalFrame(raw: string): ServerFrame | undefined {
  const trimmed = raw.trim();
  if (!trimmed) return undefined;
  let value: unknown;
  try {
    value = JSON.parse(trimmed);
  } catch {
    return undefined;
  }
  if (!isObject(value)) return undefined;
  const seq = isNonNegativeSafeInteger(value.seq) ? { seq: value.seq } : {};
  if (value.ch === "system") return systemFrame(value, seq);
  if (value.ch !== "terminal") return { kind: "foreign", ...seq };
  let data: Uint8Array | undefined;
  if (value.data !== undefined) {
    if (typeof value.data !== "string") return undefined;
    data = base64ToBytes(value.data);
    if (!data) return undefined;
  }
  const error = text(value.error);
  return {
    kind: "terminal",
    terminalId: text(value.id) ?? "",
    type: text(value.type) ?? "",
    ...(error !== undefined ? { error } : {}),
    ...(typeof value.exitCode === "number" && Number.isFinite(value.exitCode) ? { exitCode: Math.trunc(value.exitCode) } : {}),
    ...(data ? { data } : {}),
    ...seq,
  };
}
