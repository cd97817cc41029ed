// The effort a user chose on the launch page, held for the new session until it can be applied.
import type { StorageArea } from "../projects/browser-store.ts";
import { readStored, writeStored } from "../projects/browser-store.ts";

export const LAUNCH_EFFORT_PREFIX = "mirtolex:launch-effort:";

/** The page's session storage, or null where reading it throws. */
export function sessionArea(): StorageArea | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

export interface LaunchEffortStore {
  put(sessionId: string, effortId: string): void;
  read(sessionId: string): string;
  remove(sessionId: string): void;
}

export function launchEffortStore(storage: StorageArea | null = sessionArea()): LaunchEffortStore {
  return {
    put: (sessionId, effortId) => {
      if (sessionId === "" || effortId === "") return;
      writeStored(storage, LAUNCH_EFFORT_PREFIX + sessionId, effortId);
    },
    read: (sessionId) => (sessionId === "" ? "" : (readStored(storage, LAUNCH_EFFORT_PREFIX + sessionId) ?? "")),
    remove: (sessionId) => {
      if (sessionId !== "") writeStored(storage, LAUNCH_EFFORT_PREFIX + sessionId, null);
    },
  };
}

export const LaunchEffortStore = Object.freeze({ prefix: LAUNCH_EFFORT_PREFIX, create: launchEffortStore });
