// The task typed on the launch page, kept per project and agent for the browser session.
import type { StorageArea } from "../projects/browser-store.ts";
import { readStored, writeStored } from "../projects/browser-store.ts";
import { sessionArea } from "./launch-effort-store.ts";

export const LAUNCH_DRAFT_PREFIX = "mirtolex:session-draft:";

export interface LaunchDrafts {
  save(projectId: string, agentId: string, text: string): void;
  /** The saved text, removed as it is read. */
  take(projectId: string, agentId: string): string;
  remove(projectId: string, agentId: string): void;
}

export function launchDrafts(storage: StorageArea | null = sessionArea()): LaunchDrafts {
  const key = (projectId: string, agentId: string) => `${LAUNCH_DRAFT_PREFIX}${projectId}:${agentId}`;
  return {
    save: (projectId, agentId, text) => {
      if (text.trim() !== "") writeStored(storage, key(projectId, agentId), text);
    },
    take: (projectId, agentId) => {
      const text = readStored(storage, key(projectId, agentId)) ?? "";
      writeStored(storage, key(projectId, agentId), null);
      return text;
    },
    remove: (projectId, agentId) => writeStored(storage, key(projectId, agentId), null),
  };
}

export const LaunchDrafts = Object.freeze({ prefix: LAUNCH_DRAFT_PREFIX, create: launchDrafts });
