// Groups of run status words the views branch on.

const TERMINAL: ReadonlySet<string> = new Set(["cancelled", "succeeded", "failed"]);
const LIVE: ReadonlySet<string> = new Set(["running", "paused"]);
const ACTIVE: ReadonlySet<string> = new Set(["queued", "provisioning", "running", "pausing", "cancelling"]);

export function isTerminalRunStatus(status: string): boolean {
  return TERMINAL.has(status);
}

export function isLiveRunStatus(status: string): boolean {
  return LIVE.has(status);
}

export function isActiveRunStatus(status: string): boolean {
  return ACTIVE.has(status);
}
