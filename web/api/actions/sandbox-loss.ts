import type { SandboxDetail } from "../models/page-records.ts";

/** Why a session's workspace is gone with its sandbox, if it is. */
export function sandboxLossReason(sandbox: SandboxDetail | null): string | null {
  if (!sandbox) return "The sandbox this session ran in no longer exists";
  if (sandbox.status === "failed") return "The sandbox this session ran in failed, and its workspace with it";
  if (sandbox.status === "stopped" && sandbox.lastStopSnapshotId.trim() === "") {
    return "The sandbox stopped without keeping this session's workspace";
  }
  return null;
}

/** Asleep on purpose: it wakes again from its stop snapshot. */
export function isAsleep(sandbox: Pick<SandboxDetail, "status" | "desiredState">): boolean {
  return sandbox.status === "stopped" && sandbox.desiredState === "stopped";
}
