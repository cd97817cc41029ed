import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { createAppQueryClient } from "../../api/facade/app-query-client.ts";
import { THREAD_MESSAGES_KEY } from "../../api/facade/query-keys.ts";
import { MessageAuthor, ThreadService } from "../../api/gen/mirtolex/thread/v1/thread_pb.ts";
import type { TranscriptMessage } from "./transcript-message.ts";
import { REGIONAL_PROJECT, startFacadeStandIns, type FacadeStandIns } from "../../api/test-support/facade-stand-ins.ts";
import { agentMessage, replayed, userMessage } from "./test-support/transcript-fixtures.ts";
import { observeReconciler, reconcile } from "./transcript-reconciler.ts";

let standIns: FacadeStandIns;
beforeAll(async () => {
  standIns = await startFacadeStandIns();
});
afterAll(() => standIns.close());
beforeEach(() => standIns.reset());

function storedThread(replies: number) {
  return Array.from({ length: replies }, (_, index) => ({
    id: `m${index}`,
    author: index % 2 === 0 ? MessageAuthor.USER : MessageAuthor.AGENT,
    blocks: [{ block: { case: "text" as const, value: { text: `message ${index}` } } }],
    stopReason: index % 2 === 0 ? 0 : 5,
  }));
}

describe("the stored thread through the page's query cache", () => {
  it("keeps its identity across a refetch of an unchanged thread, so the index is not rebuilt", async () => {
    let messages = storedThread(40);
    standIns.respond(ThreadService, { getThreadMessages: () => ({ messages }) });
    const api = standIns.facade();
    const queryClient = createAppQueryClient();
    const queryKey = [THREAD_MESSAGES_KEY, "thread_1"];
    // What a view's query reads: the cached data, shared with the previous answer where equal.
    const load = async () => {
      await queryClient.fetchQuery({
        queryKey,
        queryFn: () => api.listThreadMessages(REGIONAL_PROJECT, "thread_1"),
        staleTime: 0,
      });
      return queryClient.getQueryData<TranscriptMessage[]>(queryKey) ?? [];
    };

    let builds = 0;
    observeReconciler({ onIndexBuilt: () => (builds += 1) });
    try {
      // A replayed reply before the prompt is looked up in the stored thread's index.
      const live = [...replayed([agentMessage(["message 1"])]), userMessage("next")];
      const first = await load();
      reconcile(first, live);
      const second = await load();
      expect(second).toBe(first);
      reconcile(second, [...live]);
      expect(builds).toBe(1);

      messages = storedThread(41);
      const third = await load();
      expect(third).not.toBe(first);
      expect(third[0]).toBe(first[0]);
      reconcile(third, live);
      expect(builds).toBe(2);
    } finally {
      observeReconciler({});
      queryClient.clear();
    }
  });
});
