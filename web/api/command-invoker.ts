/** Calls one of the shell's named commands; a rejection carries the command's error sentence. */
export type CommandInvoker = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

interface ShellBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
}

/** The shell's bridge, looked up on every call because the shell installs it before the page runs. */
export const bridgeInvoker: CommandInvoker = (name, args = {}) => {
  const bridge = (globalThis as { __MZX__?: ShellBridge }).__MZX__;
  if (!bridge) return Promise.reject(new Error("The desktop shell is not available."));
  return bridge.invoke(name, args);
};

/** The text of a failure, whether the bridge rejected with a sentence or an Error. */
export function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
