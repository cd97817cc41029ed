// The one road through which the page calls the shell's own commands; a failed call leaves an
// error breadcrumb and still reaches its caller unchanged.

import type { CommandArgs } from "../frame/shell-bridge.ts";
import type { DiagnosticsClient } from "./diagnostics-client.ts";

export interface CommandFailure {
  command: string;
  error: unknown;
  durationMs: number;
}

export type CommandFailureSink = (failure: CommandFailure) => void;

export interface CommandCallOptions {
  headers?: Record<string, string>;
}

export type ShellCommandCall = (name: string, args: CommandArgs, options: CommandCallOptions) => Promise<unknown>;

export interface CommandTrail {
  invokeCommand<T = unknown>(name: string, args?: CommandArgs, options?: CommandCallOptions): Promise<T>;
  setCommandFailureSink(sink: CommandFailureSink): () => void;
}

const ERROR_CHARS = 200;

export function createCommandTrail(call: ShellCommandCall, now: () => number = () => performance.now()): CommandTrail {
  let current: CommandFailureSink | null = null;

  return {
    async invokeCommand<T>(name: string, args: CommandArgs = {}, options: CommandCallOptions = {}) {
      const started = now();
      try {
        return (await call(name, args, options)) as T;
      } catch (error) {
        try {
          current?.({ command: name, error, durationMs: now() - started });
        } catch {
          // The trail never replaces the command's own failure.
        }
        throw error;
      }
    },
    setCommandFailureSink(sink) {
      const previous = current;
      current = sink;
      return () => {
        if (current === sink) current = previous;
      };
    },
  };
}

function errorText(error: unknown): string {
  try {
    if (error instanceof Error) return error.message;
    return String(error);
  } catch {
    return "";
  }
}

/** Connects the trail to the client: every failed command leaves one error breadcrumb. */
export function connectCommandTrail(trail: CommandTrail, client: Pick<DiagnosticsClient, "addBreadcrumb">): () => void {
  return trail.setCommandFailureSink(({ command, error, durationMs }) =>
    client.addBreadcrumb({
      category: "api",
      level: "error",
      message: `Command ${command} failed`,
      data: {
        command,
        error: errorText(error).slice(0, ERROR_CHARS),
        duration_ms: String(Math.max(0, Math.round(durationMs))),
      },
    }),
  );
}
