import { QueryObserver } from "@tanstack/react-query";
import { describe, expect, it } from "vitest";

import { createAppQueryClient } from "../../api/facade/app-query-client.ts";
import { agentMessage, userMessage } from "../transcript/test-support/transcript-fixtures.ts";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { storedThreadQuery } from "./stored-thread-query.ts";

const PROJECT = { id: "p1", regionCode: "us" };

describe("the stored thread of a session view", () => {
  it("is fetched again when the view mounts again, with the turns the last view saw live", async () => {
    let stored: TranscriptMessage[] = [userMessage("First turn"), agentMessage(["Done."])];
    let fetches = 0;
    const backend = {
      listThreadMessages: async () => {
        fetches += 1;
        return stored;
      },
    };
    const queryClient = createAppQueryClient();
    // A view mounting: what it shows once its query has nothing more to fetch.
    const mount = () =>
      new Promise<readonly TranscriptMessage[] | undefined>((done) => {
        const observer = new QueryObserver(queryClient, storedThreadQuery(backend, PROJECT, "th_1"));
        const settled = (result: ReturnType<typeof observer.getCurrentResult>) => result.isSuccess && result.fetchStatus === "idle";
        const stop = observer.subscribe((result) => {
          if (!settled(result)) return;
          stop();
          done(result.data);
        });
        const now = observer.getCurrentResult();
        if (!settled(now)) return;
        stop();
        done(now.data);
      });
    try {
      expect(await mount()).toHaveLength(2);
      // A turn finishes while the view is open: only its live stream shows it, and the thread grows.
      stored = [...stored, userMessage("Second turn"), agentMessage(["Done again."])];
      expect(await mount()).toHaveLength(4);
      expect(fetches).toBe(2);
    } finally {
      queryClient.clear();
    }
  });
});
