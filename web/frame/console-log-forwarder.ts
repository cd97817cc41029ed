// Copies the page's console warnings and errors into the native log, redacted, cut and limited
// per console method.

import { cutConsoleLine, formatConsoleLine } from "./console-line.ts";
import { ConsoleLineLimiter } from "./console-line-limiter.ts";
import { redactConsoleLine } from "./console-redaction.ts";
import { isDesktop, LogLevel, nativeLog } from "./shell-bridge.ts";

type ForwardedMethod = "warn" | "error";

export interface ConsoleForwarderEnvironment {
  console: Pick<Console, ForwardedMethod>;
  isDesktop: () => boolean;
  send: (level: LogLevel, message: string) => Promise<unknown>;
  now: () => number;
}

const LEVELS: Record<ForwardedMethod, LogLevel> = { warn: LogLevel.Warn, error: LogLevel.Error };

const installedOn = new WeakSet<object>();

function defaultEnvironment(): ConsoleForwarderEnvironment {
  return {
    console: globalThis.console,
    isDesktop,
    send: (level, message) => nativeLog(level, message),
    now: () => Date.now(),
  };
}

function install(environment: ConsoleForwarderEnvironment = defaultEnvironment()): void {
  const target = environment.console;
  if (installedOn.has(target) || !environment.isDesktop()) return;
  installedOn.add(target);

  let forwarding = false;
  for (const method of Object.keys(LEVELS) as ForwardedMethod[]) {
    const previous = target[method];
    const limiter = new ConsoleLineLimiter(environment.now);
    const level = LEVELS[method];
    const send = (message: string) => {
      environment.send(level, message).catch(() => {});
    };

    target[method] = function forwardedConsoleMethod(...args: unknown[]) {
      previous.apply(target, args);
      // A send that itself writes to the console must not feed back into the log.
      if (forwarding) return;
      forwarding = true;
      try {
        const verdict = limiter.admit();
        if (verdict.notice) send(verdict.notice);
        if (verdict.send) send(cutConsoleLine(redactConsoleLine(formatConsoleLine(args))));
      } catch {
        // Forwarding never changes what the console call does.
      } finally {
        forwarding = false;
      }
    };
  }
}

export const ConsoleLogForwarder = {
  /** Idempotent; outside the desktop shell nothing is installed. */
  install,
};
