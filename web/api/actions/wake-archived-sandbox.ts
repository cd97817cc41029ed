import { ControlPlaneErrorText } from "../facade/control-plane-error-text.ts";
import type { PrimaryOperations } from "../facade/primary-operations.ts";

export type WakeOutcome =
  { readonly status: "ok" } | { readonly status: "stopping" } | { readonly status: "error"; readonly error: string };

const NO_SANDBOX = "This session has no sandbox to wake.";
const FAILED_SANDBOX = "This session's sandbox failed, so it can't be woken.";
const WAKE_REASON = "archive_undone";

/** Wakes the sandbox of a session brought back from the archive. */
export async function WakeArchivedSandbox(
  operations: Pick<PrimaryOperations, "loadRunDetail" | "loadSandbox" | "wakeSandbox">,
  { runId }: { runId: string },
): Promise<WakeOutcome> {
  try {
    const run = await operations.loadRunDetail(runId);
    const sandboxId = run?.sandboxId.trim() ?? "";
    if (sandboxId === "") return { status: "error", error: NO_SANDBOX };
    const sandbox = await operations.loadSandbox(sandboxId);
    if (!sandbox) return { status: "error", error: NO_SANDBOX };
    if (sandbox.status === "failed") return { status: "error", error: FAILED_SANDBOX };
    if (sandbox.status === "stopped") {
      // Whatever it was asked to become, a stopped sandbox only runs again when woken.
      await operations.wakeSandbox(sandbox.id, WAKE_REASON, sandbox.version);
      return { status: "ok" };
    }
    if (sandbox.desiredState === "stopped") return { status: "stopping" };
    return { status: "ok" };
  } catch (failure) {
    return { status: "error", error: ControlPlaneErrorText(failure) };
  }
}
