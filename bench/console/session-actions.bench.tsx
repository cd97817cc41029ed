// @vitest-environment happy-dom
// 200 delegated task rows, each beside its author's avatar: identicons (25 people, so seeds repeat)
// against the same rows where every author has one fixed image (the baseline). Goal: at most 1.3×,
// which holds only while an identicon is computed once per seed. Run with
// `npx vitest bench --run --project web bench/console/session-actions.bench.tsx`.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterAll, bench, describe } from "vitest";

import type { DelegatedTaskRecord } from "../../web/api/models/page-records.ts";
import { DelegatedTasksProvider } from "../../web/console/session/delegated-tasks-provider.tsx";
import { delegatedTasksKey } from "../../web/console/session/delegated-tasks.ts";
import { TaskRow } from "../../web/console/session/DelegatedTasks.tsx";
import { ParticipantAvatar } from "../../web/console/session/GeneratedAvatar.tsx";
import { delegatedTask } from "../../web/console/session/test-support/delegated-task-fixture.ts";
import type { ParticipantDirectory } from "../../web/console/transcript/participants.ts";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const ROWS = 200;
const PEOPLE = 25;
const RUN = "run_bench";
const FIXED_IMAGE = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

const hex = (n: number) => n.toString(16).padStart(16, "0");
// Finished tasks, so no row ticks and the list is not polled while the bench runs.
const tasks: DelegatedTaskRecord[] = Array.from({ length: ROWS }, (_, n) =>
  delegatedTask({ taskId: `dtk_${hex(n)}`, childRunId: `run_${hex(n)}`, title: `Task ${n}`, status: "completed", completedAt: "2026-03-01T10:05:00.000Z" }),
);
const authors = tasks.map((_, n) => ({ userId: `user_${n % PEOPLE}` }));
const people = (avatarUrl: string): ParticipantDirectory =>
  new Map(Array.from({ length: PEOPLE }, (_, n) => [`user_${n}`, { firstName: `Person ${n}`, ...(avatarUrl ? { avatarUrl } : {}) }]));
const identicons = people("");
const fixedImage = people(FIXED_IMAGE);

const queryClient = new QueryClient({ defaultOptions: { queries: { staleTime: Number.POSITIVE_INFINITY } } });
queryClient.setQueryData(delegatedTasksKey(RUN), tasks);
const operations = { listDelegatedTasks: async () => tasks, cancelDelegatedRun: async () => null };

function Rows({ directory }: { directory: ParticipantDirectory }) {
  return (
    <QueryClientProvider client={queryClient}>
      <DelegatedTasksProvider runId={RUN} projectId="p1" readOnly={false} operations={operations}>
        {tasks.map((task, n) => (
          <div key={task.taskId} className="flex items-center gap-2">
            <ParticipantAvatar participant={authors[n]!} directory={directory} />
            <TaskRow reference={{ taskId: task.taskId, childRunId: task.childRunId, calls: [] }} />
          </div>
        ))}
      </DelegatedTasksProvider>
    </QueryClientProvider>
  );
}

const times: Record<"fixed" | "identicon", number[]> = { fixed: [], identicon: [] };

function mountOnce(directory: ParticipantDirectory, into: number[]) {
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  const started = performance.now();
  act(() => root.render(<Rows directory={directory} />));
  into.push(performance.now() - started);
  act(() => root.unmount());
  container.remove();
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? Number.NaN;

afterAll(() => {
  const fixed = median(times.fixed);
  const identicon = median(times.identicon);
  console.log(`200 task rows, median mount: one fixed image ${fixed.toFixed(1)} ms, identicons ${identicon.toFixed(1)} ms, ratio ${(identicon / fixed).toFixed(2)} (goal ≤ 1.3)`);
});

describe("200 delegated task rows with their authors' avatars (baseline: one fixed image)", () => {
  bench("one fixed image", () => mountOnce(fixedImage, times.fixed), { iterations: 10, warmupIterations: 2 });
  bench("identicons", () => mountOnce(identicons, times.identicon), { iterations: 10, warmupIterations: 2 });
});
