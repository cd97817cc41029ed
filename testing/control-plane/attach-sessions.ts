// Scripts RunService's attach-session methods to mint credentials for a sandbox stand-in.
import { Code, ConnectError } from "@connectrpc/connect";

import { AttachRoute, AttachThreadMode, RunService } from "../../web/api/gen/mirtolex/run/v1/run_pb";
import type { RuntimeBinding } from "../sandbox/chat-sandbox";
import type { TerminalRuntimeBinding } from "../sandbox/terminal-sandbox";
import type { ControlPlane } from "./control-plane";

/** What can mint a credential: a sandbox stand-in of one channel. */
export interface CredentialMinter<Binding = RuntimeBinding> {
  attachUrl(runId: string, attachSessionId: string): string;
  mintToken(binding: Binding, lifetimeMs: number): string;
}

/** Where one run's channels attach: its sandboxes and runtime. */
export interface RunAttachRoute {
  /** The chat channel's sandbox (the ACP route). */
  readonly sandbox?: CredentialMinter;
  /** The terminal channel's sandbox (the human-terminal route). */
  readonly terminal?: CredentialMinter<TerminalRuntimeBinding>;
  readonly runtimeId?: string;
  /** The thread a new-thread request gets. */
  readonly threadId?: string;
}

export interface AttachSessionScriptOptions extends RunAttachRoute {
  readonly assignmentGeneration?: number;
  readonly runtimeSessionId?: string;
  readonly lifetimeMs?: number;
  /** Each run's own route, for several live runs; a run it does not know has no sandbox. */
  readonly routeFor?: (runId: string) => RunAttachRoute | undefined;
}

export type AttachMethod = "create" | "refresh";

export interface AttachSessionScript {
  /** Credentials minted from now on live this long. */
  setLifetime(ms: number): void;
  /** The next `times` calls of the method fail with this code. */
  failNext(method: AttachMethod, code: Code, times?: number): void;
  readonly created: number;
  readonly refreshed: number;
}

export function scriptAttachSessions(plane: ControlPlane, options: AttachSessionScriptOptions): AttachSessionScript {
  let lifetimeMs = options.lifetimeMs ?? 10 * 60_000;
  let created = 0;
  let refreshed = 0;
  const failures: Record<AttachMethod, Code[]> = { create: [], refresh: [] };
  const sessions = new Map<string, { route: AttachRoute; binding: RuntimeBinding }>();
  const assignmentGeneration = options.assignmentGeneration ?? 1;
  const routeOf = (runId: string): RunAttachRoute => {
    if (!options.routeFor) return options;
    const route = options.routeFor(runId);
    if (!route) throw new ConnectError("the run has no sandbox", Code.FailedPrecondition);
    return route;
  };

  const failIfScripted = (method: AttachMethod) => {
    const code = failures[method].shift();
    if (code !== undefined) throw new ConnectError(`scripted ${Code[code]}`, code);
  };

  const attachFor = (route: AttachRoute, binding: RuntimeBinding) => {
    const expiresAt = new Date(Date.now() + lifetimeMs).toISOString();
    const terminal = route === AttachRoute.HUMAN_TERMINAL;
    const run = routeOf(binding.runId);
    const minter = terminal ? run.terminal : run.sandbox;
    if (!minter) throw new ConnectError("no sandbox serves this route", Code.FailedPrecondition);
    return {
      attachUrl: minter.attachUrl(binding.runId, binding.attachSessionId),
      jwt: minter.mintToken(binding, lifetimeMs),
      binding: {
        runId: binding.runId,
        attachSessionId: binding.attachSessionId,
        runtimeId: binding.runtimeId,
        attachRoute: route,
        threadId: terminal ? "" : binding.threadId,
        assignmentGeneration: BigInt(binding.assignmentGeneration),
        runtimeSessionId: terminal ? "" : binding.runtimeSessionId,
      },
      attachRoute: route,
      subprotocol: terminal ? "mzx.terminal.v1" : "acp.v1.ndjson",
      expiresAt,
    };
  };

  plane.handle(RunService, {
    createRunAttachSession(request) {
      created += 1;
      failIfScripted("create");
      const route = request.attachRoute;
      if (route !== AttachRoute.ACP && route !== AttachRoute.HUMAN_TERMINAL) throw new ConnectError("only the ACP and terminal routes are scripted", Code.InvalidArgument);
      const existing = route === AttachRoute.ACP && request.threadMode === AttachThreadMode.EXISTING;
      if (existing && request.threadId === "") throw new ConnectError("an existing thread needs its id", Code.InvalidArgument);
      const run = routeOf(request.runId);
      const binding: RuntimeBinding = {
        runId: request.runId,
        attachSessionId: `as_${created}`,
        runtimeId: run.runtimeId ?? "rt_1",
        threadId: route === AttachRoute.HUMAN_TERMINAL ? "" : existing ? request.threadId : (run.threadId ?? "th_new"),
        assignmentGeneration,
        runtimeSessionId: options.runtimeSessionId ?? "",
      };
      sessions.set(binding.attachSessionId, { route, binding });
      return attachFor(route, binding);
    },
    refreshRunAttachSession(request) {
      refreshed += 1;
      failIfScripted("refresh");
      const session = sessions.get(request.attachSessionId);
      if (!session || session.binding.runId !== request.runId) throw new ConnectError("no such attach session", Code.NotFound);
      return { attach: attachFor(session.route, session.binding) };
    },
  });

  return {
    setLifetime(ms) {
      lifetimeMs = ms;
    },
    failNext(method, code, times = 1) {
      for (let i = 0; i < times; i += 1) failures[method].push(code);
    },
    get created() {
      return created;
    },
    get refreshed() {
      return refreshed;
    },
  };
}
