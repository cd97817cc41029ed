// The page's glue to the desktop shell: the bridge object that the shell's script installs
// before the page's own scripts run.

/** A command's JSON arguments, or the raw bytes of a command that takes a byte body. */
export type CommandArgs = Record<string, unknown> | Uint8Array;

export interface ShellInvokeOptions {
  headers?: Record<string, string>;
}

/** What a listener receives for one event the shell or the page emitted. */
export interface ShellEvent {
  event: string;
  id: number;
  payload: unknown;
}

export interface ShellBridge {
  desktop: boolean;
  platform: string;
  osVersion: string;
  invoke(name: string, args?: unknown, options?: ShellInvokeOptions): Promise<unknown>;
  listen(event: string, callback: (event: ShellEvent) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __MZX__?: ShellBridge;
  }
}

/** The attribute that makes an element a window-drag area (the shell starts the move). */
export const WINDOW_DRAG_ATTRIBUTE = "data-mzx-drag-region";

/** Spread onto an element to make it a window-drag area. */
export const windowDragRegion = { [WINDOW_DRAG_ATTRIBUTE]: "" } as const;

export const LogLevel = { Trace: 1, Debug: 2, Info: 3, Warn: 4, Error: 5 } as const;
export type LogLevel = (typeof LogLevel)[keyof typeof LogLevel];

export interface NativeLogDetails {
  location?: string;
  file?: string;
  line?: number;
  keyValues?: Record<string, string>;
}

const NOT_IN_SHELL = "The desktop shell is not available.";

/** True when the page runs inside the desktop shell; every desktop-only feature asks first. */
export function isDesktop(): boolean {
  return typeof window !== "undefined" && window.__MZX__?.desktop === true;
}

function bridge(): ShellBridge {
  const installed = typeof window === "undefined" ? undefined : window.__MZX__;
  if (!installed?.desktop) throw new Error(NOT_IN_SHELL);
  return installed;
}

/** Calls a shell command; outside the shell the promise rejects. */
export function invokeCommand<T = unknown>(
  name: string,
  args: CommandArgs = {},
  options: ShellInvokeOptions = {},
): Promise<T> {
  try {
    return bridge().invoke(name, args, options) as Promise<T>;
  } catch (error) {
    return Promise.reject(error instanceof Error ? error : new Error(String(error)));
  }
}

function osValue(key: "platform" | "osVersion"): string {
  const value = bridge()[key];
  if (typeof value !== "string") throw new Error(NOT_IN_SHELL);
  return value;
}

/** The OS platform name ("macos", "linux", …); throws outside the shell. */
export function platformName(): string {
  return osValue("platform");
}

/** The OS version text; throws outside the shell. */
export function osVersion(): string {
  return osValue("osVersion");
}

/** Writes one record into the native log, under the page's own target. */
export async function nativeLog(
  level: LogLevel,
  message: string,
  details: NativeLogDetails = {},
): Promise<void> {
  await invokeCommand("plugin:log|log", { level, message, ...details });
}
