// The delegated-task list of one session: fetched once the transcript shows a task, polled while
// something is still moving, cancelled on request, and its status changes spoken politely.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";

import type { PrimaryOperations } from "../../api/facade/primary-operations.ts";
import type { DelegatedTaskRecord } from "../../api/models/page-records.ts";
import { toast } from "../../frame/toasts/toast.ts";
import {
  CANCEL_REASON,
  delegatedTasksKey,
  missingStillAwaited,
  POLL_INTERVAL_MS,
  shouldPoll,
  statusChanges,
  type StatusLabel,
} from "./delegated-tasks.ts";

export const CANCEL_FAILED_TEXT = "The task could not be cancelled. Try again.";

export interface DelegatedTasksValue {
  readonly projectId: string;
  readonly canCancel: boolean;
  readonly now: () => number;
  /** The listed task, or undefined while it is not (yet) listed. */
  task(taskId: string): DelegatedTaskRecord | undefined;
  /** Whether a task not in the list is still being waited for. */
  awaited(taskId: string): boolean;
  /** Rows call this for each task id they show; the returned function forgets it. */
  show(taskId: string): () => void;
  cancel(task: DelegatedTaskRecord): Promise<void>;
}

const INERT: DelegatedTasksValue = {
  projectId: "",
  canCancel: false,
  now: () => Date.now(),
  task: () => undefined,
  awaited: () => false,
  show: () => () => {},
  cancel: async () => {},
};

const Context = createContext<DelegatedTasksValue>(INERT);

export function useDelegatedTasks(): DelegatedTasksValue {
  return useContext(Context);
}

/** Registers the ids a row shows, for as long as it is mounted. */
export function useShownTasks(taskIds: readonly string[]): void {
  const { show } = useDelegatedTasks();
  const key = taskIds.join(",");
  useEffect(() => {
    const forget = key === "" ? [] : key.split(",").map((id) => show(id));
    return () => forget.forEach((done) => done());
  }, [key, show]);
}

export interface DelegatedTasksProviderProps {
  readonly runId: string;
  readonly projectId: string;
  readonly readOnly: boolean;
  readonly operations: Pick<PrimaryOperations, "listDelegatedTasks" | "cancelDelegatedRun">;
  readonly now?: () => number;
  readonly children: ReactNode;
}

export function DelegatedTasksProvider({ runId, projectId, readOnly, operations, now = Date.now, children }: DelegatedTasksProviderProps) {
  const queryClient = useQueryClient();
  // Shown ids with how many rows show each and when each was first shown.
  const shown = useRef(new Map<string, { count: number; since: number }>());
  const [shownCount, setShownCount] = useState(0);
  const tasksRef = useRef<readonly DelegatedTaskRecord[] | undefined>(undefined);

  const missingSince = useCallback(() => {
    const listed = new Set((tasksRef.current ?? []).map((task) => task.taskId));
    return new Map([...shown.current].filter(([id]) => !listed.has(id)).map(([id, entry]) => [id, entry.since]));
  }, []);

  const query = useQuery({
    queryKey: delegatedTasksKey(runId),
    // Each answer carries the time it was asked on our clock: whether to ask again and whether a
    // missing id is still awaited are both decided at that time, so the polling never stops
    // while a row still shows loading.
    queryFn: async () => ({ tasks: await operations.listDelegatedTasks(runId), checkedAt: now() }),
    enabled: shownCount > 0 && runId !== "",
    retry: false,
    refetchInterval: (current) => {
      const checkedAt = current.state.data?.checkedAt ?? now();
      return shouldPoll({ tasks: tasksRef.current, missingSince: missingSince(), now: checkedAt }) ? POLL_INTERVAL_MS : false;
    },
  });
  const tasks = query.data?.tasks;
  tasksRef.current = tasks;

  const show = useCallback(
    (taskId: string) => {
      const entry = shown.current.get(taskId);
      if (entry) entry.count += 1;
      else {
        shown.current.set(taskId, { count: 1, since: now() });
        setShownCount((count) => count + 1);
        // A new id that the list lacks: ask now, and let the interval decide again.
        if (tasksRef.current && !tasksRef.current.some((task) => task.taskId === taskId)) {
          void queryClient.refetchQueries({ queryKey: delegatedTasksKey(runId), exact: true });
        }
      }
      return () => {
        const current = shown.current.get(taskId);
        if (!current) return;
        current.count -= 1;
        if (current.count === 0) {
          shown.current.delete(taskId);
          setShownCount((count) => count - 1);
        }
      };
    },
    [now, queryClient, runId],
  );

  const [spoken, setSpoken] = useState("");
  const labels = useRef(new Map<string, StatusLabel>());
  useEffect(() => {
    if (!tasks) return;
    const { labels: next, said } = statusChanges(labels.current, tasks);
    labels.current = next;
    if (said.length > 0) setSpoken(said.join(" "));
  }, [tasks]);

  const checkedAt = query.data?.checkedAt;
  const value = useMemo<DelegatedTasksValue>(() => {
    const byId = new Map((tasks ?? []).map((task) => [task.taskId, task]));
    return {
      projectId,
      canCancel: !readOnly,
      now,
      task: (taskId) => byId.get(taskId),
      awaited: (taskId) => !byId.has(taskId) && (checkedAt === undefined || missingStillAwaited(shown.current.get(taskId)?.since, checkedAt)),
      show,
      cancel: async (task) => {
        try {
          await operations.cancelDelegatedRun({ runId: task.childRunId, reason: CANCEL_REASON, expectedVersion: "0" });
          await queryClient.invalidateQueries({ queryKey: delegatedTasksKey(runId), exact: true });
        } catch {
          toast.error(CANCEL_FAILED_TEXT);
        }
      },
    };
  }, [tasks, checkedAt, projectId, readOnly, now, show, operations, queryClient, runId]);

  return (
    <Context.Provider value={value}>
      {children}
      <div aria-live="polite" role="status" data-delegated-announcer className="sr-only">
        {spoken}
      </div>
    </Context.Provider>
  );
}
