// Scripts RunService's attach-session methods to mint credentials for a sandbox stand-in.
import { Code, ConnectError } from "@connectrpc/connect";

import { AttachRoute, AttachThreadMode, RunService } from "../../web/api/gen/mirtolex/run/v1/run_pb";
import type { RuntimeBinding } from "../sandbox/chat-sandbox";
import type { ControlPlane } from "./control-plane";

/** What can mint a credential: the chat sandbox stand-in. */
export interface CredentialMinter {
  attachUrl(runId: string, attachSessionId: string): string;
  mintToken(binding: RuntimeBinding, lifetimeMs: number): string;
}

export interface AttachSessionScriptOptions {
  readonly sandbox: CredentialMinter;
  readonly runtimeId?: string;
  /** The thread a new-thread request gets. */
  readonly threadId?: string;
  readonly assignmentGeneration?: number;
  readonly runtimeSessionId?: string;
  readonly lifetimeMs?: number;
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
  const sessions = new Map<string, RuntimeBinding>();
  const runtimeId = options.runtimeId ?? "rt_1";
  const assignmentGeneration = options.assignmentGeneration ?? 1;

  const failIfScripted = (method: AttachMethod) => {
    const code = failures[method].shift();
    if (code !== undefined) throw new ConnectError(`scripted ${Code[code]}`, code);
  };

  const attachFor = (binding: RuntimeBinding) => {
    const expiresAt = new Date(Date.now() + lifetimeMs).toISOString();
    return {
      attachUrl: options.sandbox.attachUrl(binding.runId, binding.attachSessionId),
      jwt: options.sandbox.mintToken(binding, lifetimeMs),
      binding: {
        runId: binding.runId,
        attachSessionId: binding.attachSessionId,
        runtimeId: binding.runtimeId,
        attachRoute: AttachRoute.ACP,
        threadId: binding.threadId,
        assignmentGeneration: BigInt(binding.assignmentGeneration),
        runtimeSessionId: binding.runtimeSessionId,
      },
      attachRoute: AttachRoute.ACP,
      subprotocol: "acp.v1.ndjson",
      expiresAt,
    };
  };

  plane.handle(RunService, {
    createRunAttachSession(request) {
      created += 1;
      failIfScripted("create");
      if (request.attachRoute !== AttachRoute.ACP) throw new ConnectError("only the ACP route is scripted", Code.InvalidArgument);
      const existing = request.threadMode === AttachThreadMode.EXISTING;
      if (existing && request.threadId === "") throw new ConnectError("an existing thread needs its id", Code.InvalidArgument);
      const binding: RuntimeBinding = {
        runId: request.runId,
        attachSessionId: `as_${created}`,
        runtimeId,
        threadId: existing ? request.threadId : (options.threadId ?? "th_new"),
        assignmentGeneration,
        runtimeSessionId: options.runtimeSessionId ?? "",
      };
      sessions.set(binding.attachSessionId, binding);
      return attachFor(binding);
    },
    refreshRunAttachSession(request) {
      refreshed += 1;
      failIfScripted("refresh");
      const binding = sessions.get(request.attachSessionId);
      if (!binding || binding.runId !== request.runId) throw new ConnectError("no such attach session", Code.NotFound);
      return { attach: attachFor(binding) };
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
