// The retained-changes query shared by the Changes view and the run layout's Changes card.
import { useQuery, useQueryClient, type UseQueryResult } from "@tanstack/react-query";
import { useCallback, useSyncExternalStore } from "react";

import type { ChangesSnapshot, ChangesSnapshotLoader } from "./changes-snapshot-loader.ts";
import { emptyAnswersExhausted, isRunFinished, snapshotRefetchInterval, workspaceSnapshotsKey } from "./retained-changes.ts";

export interface RetainedChanges {
  readonly finished: boolean;
  readonly query: UseQueryResult<ChangesSnapshot[]>;
  /** The run answered only empty lists until polling gave up: nothing will be retained. */
  readonly exhausted: boolean;
}

export function useRetainedChanges(run: { id: string; status: string }, loader: ChangesSnapshotLoader): RetainedChanges {
  const finished = isRunFinished(run.status);
  const query = useQuery({
    queryKey: workspaceSnapshotsKey(run.id, run.status),
    queryFn: () => loader.load(run.id),
    enabled: finished,
    refetchInterval: (current) =>
      snapshotRefetchInterval({ data: current.state.data, failed: current.state.status === "error", answers: current.state.dataUpdateCount }),
  });
  // The count of answers, watched: the answer that ends polling equals the one before it, so
  // nothing else about the query changes and only this count draws the card again.
  const client = useQueryClient();
  const subscribe = useCallback((changed: () => void) => client.getQueryCache().subscribe(changed), [client]);
  const answers = useSyncExternalStore(subscribe, () => client.getQueryState(workspaceSnapshotsKey(run.id, run.status))?.dataUpdateCount ?? 0);
  const exhausted = emptyAnswersExhausted({ data: query.data, failed: query.isError, answers });
  return { finished, query, exhausted };
}
