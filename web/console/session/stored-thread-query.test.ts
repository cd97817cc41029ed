import { QueryObserver } from "@tanstack/react-query";
import { describe, expect, it } from "vitest";

import { createAppQueryClient } from "../../api/facade/app-query-client.ts";
import { agentMessage, userMessage } from "../transcript/test-support/transcript-fixtures.ts";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { refreshStoredThread, storedThreadQuery } from "./stored-thread-query.ts";

const PROJECT = { id: "p1", regionCode: "us" };

describe("the stored thread of a session view", () => {
  it("is loaded again each time the run is opened, with the turns the last view saw live, and read once per open", async () => {
    let stored: TranscriptMessage[] = [userMessage("First turn"), agentMessage(["Done."])];
    let fetches = 0;
    const backend = {
      listThreadMessages: async () => {
        fetches += 1;
        return stored;
      },
    };
    const queryClient = createAppQueryClient();
    // Opening the run: the layout's load, then the session view reading the cache once it settles.
    const open = async () => {
      await refreshStoredThread(queryClient, backend, PROJECT, "th_1");
      const observer = new QueryObserver(queryClient, storedThreadQuery(backend, PROJECT, "th_1"));
      const stop = observer.subscribe(() => {});
      const shown = observer.getCurrentResult().data;
      stop();
      return shown;
    };
    try {
      expect(await open()).toHaveLength(2);
      // A turn finishes while the view is open: only its live stream shows it, and the thread grows.
      stored = [...stored, userMessage("Second turn"), agentMessage(["Done again."])];
      expect(await open()).toHaveLength(4);
      expect(fetches).toBe(2);
    } finally {
      queryClient.clear();
    }
  });

  it("joins a load already on its way", async () => {
    let fetches = 0;
    const backend = { listThreadMessages: async () => (fetches += 1, [userMessage("Only turn")]) };
    const queryClient = createAppQueryClient();
    await Promise.all([refreshStoredThread(queryClient, backend, PROJECT, "th_1"), refreshStoredThread(queryClient, backend, PROJECT, "th_1")]);
    expect(fetches).toBe(1);
    await refreshStoredThread(queryClient, backend, PROJECT, "");
    expect(fetches).toBe(1);
  });
});
