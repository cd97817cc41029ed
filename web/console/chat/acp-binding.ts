import type { AttachCredential } from "./attach-session-api.ts";

/** The client's current binding to a runtime: its credential without the URL and token. */
export type AcpBinding = Omit<AttachCredential, "attachUrl" | "jwt"> & { readonly routeKind: "acp" };

export function bindingFromCredential(credential: AttachCredential): AcpBinding {
  return {
    runId: credential.runId,
    routeKind: "acp",
    attachSessionId: credential.attachSessionId,
    runtimeSessionId: credential.runtimeSessionId,
    runtimeId: credential.runtimeId,
    threadId: credential.threadId,
    assignmentGeneration: credential.assignmentGeneration,
    nativeSessionId: credential.nativeSessionId,
    ...(credential.expiresAt !== undefined ? { expiresAt: credential.expiresAt } : {}),
  };
}

export interface BindingKeyParts {
  readonly runId: string;
  readonly runtimeSessionId?: string;
  readonly runtimeId: string;
  readonly threadId: string;
  readonly assignmentGeneration: number;
}

export interface BindingIdentity {
  readonly primary: string;
  readonly secondary: string;
}

/** The two keys under which one binding continues another across reconnects. */
export function bindingIdentity(binding: BindingKeyParts): BindingIdentity {
  const secondary = [binding.runId, binding.runtimeId, binding.threadId, String(binding.assignmentGeneration)].join("\0");
  const primary = binding.runtimeSessionId ? `${binding.runId}\0${binding.runtimeSessionId}` : secondary;
  return { primary, secondary };
}

export function continuesIdentity(identity: BindingIdentity, storedKey: string | null): boolean {
  return storedKey !== null && (identity.primary === storedKey || identity.secondary === storedKey);
}

/** The runtime a request is about, as the sandbox's own requests name it. */
export function runtimeParams(binding: AcpBinding) {
  return {
    version: 1,
    runId: binding.runId,
    runtimeSessionId: binding.runtimeSessionId,
    runtimeId: binding.runtimeId,
    threadId: binding.threadId,
    assignmentGeneration: binding.assignmentGeneration,
  };
}

/** The full binding of the auth and resume requests. */
export function attachParams(binding: AcpBinding) {
  return { ...runtimeParams(binding), routeKind: "acp", attachSessionId: binding.attachSessionId };
}
