import { QueryClient } from "@tanstack/react-query";
import { bench, describe } from "vitest";

import type { InboxModel, InboxRow } from "../../web/api/models/page-records";
import { applyInboxSnapshot, inboxQueryKey } from "../../web/console/live/DockBadge";
import { StreamedQueryRegistry, type StreamSink } from "../../web/console/projects/streamed-query";

const groups = ["needs_you", "working", "in_review", "recent"] as const;
const inbox = (round: number): InboxModel => ({
  needsYouCount: 500,
  rows: Array.from(
    { length: 2_000 },
    (_, index) =>
      ({
        runId: `r${index}`,
        projectId: `p${index % 40}`,
        title: `Session ${index}`,
        status: "running",
        group: groups[index % 4],
        // A tenth of the rows change between rounds.
        updatedAt: `2026-01-01T00:00:${index % 10 === 0 ? round : 0}Z`,
        waitingKind: "",
        waitingSince: "",
        folderId: "",
      }) as unknown as InboxRow,
  ),
});
const snapshots = [inbox(1), inbox(2)];

const queryClient = new QueryClient();
const key = inboxQueryKey("remote");
for (let project = 0; project < 40; project++) queryClient.setQueryData(["runs", `p${project}`], []);
let sink!: StreamSink<InboxModel>;
new StreamedQueryRegistry(queryClient).join<InboxModel>(key, { open: (given) => ((sink = given), () => {}) });
let round = 0;

describe("applying a 2,000-row inbox snapshot (baseline: structuredClone of it)", () => {
  bench("structuredClone", () => {
    structuredClone(snapshots[round++ % 2]);
  });
  bench("applyInboxSnapshot", () => {
    applyInboxSnapshot(queryClient, key, snapshots[round++ % 2]!, sink.snapshot);
  });
});
