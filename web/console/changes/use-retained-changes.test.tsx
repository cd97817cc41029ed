import { QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createAppQueryClient } from "../../api/facade/app-query-client.ts";
import { changesCardState } from "../run/context-figures.ts";
import type { ChangesSnapshot, ChangesSnapshotLoader } from "./changes-snapshot-loader.ts";
import { MAX_EMPTY_SNAPSHOT_ANSWERS, NO_CHANGES_RETAINED_TEXT, SNAPSHOT_POLL_MS } from "./retained-changes.ts";
import { useRetainedChanges } from "./use-retained-changes.ts";

afterEach(cleanup);

// What the run layout's Changes card says, from the same query and the same words.
function ChangesCardText({ loader }: { loader: ChangesSnapshotLoader }) {
  const retained = useRetainedChanges({ id: "run_1", status: "succeeded" }, loader);
  const state = changesCardState({ finished: retained.finished, failed: retained.query.isError, exhausted: retained.exhausted, summary: null });
  return <p>{state.kind === "text" ? state.text : "changes"}</p>;
}

describe("the Changes card of a run that never retains a snapshot", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("says it is loading while it polls, and that nothing is retained once polling stops", async () => {
    const load = vi.fn(async (): Promise<ChangesSnapshot[]> => []);
    render(
      <QueryClientProvider client={createAppQueryClient()}>
        <ChangesCardText loader={{ load } as unknown as ChangesSnapshotLoader} />
      </QueryClientProvider>,
    );
    const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
    await tick(0);
    expect(screen.getByText("Loading changes…")).toBeTruthy();
    for (let answer = 1; answer < MAX_EMPTY_SNAPSHOT_ANSWERS - 1; answer += 1) await tick(SNAPSHOT_POLL_MS);
    expect(load).toHaveBeenCalledTimes(MAX_EMPTY_SNAPSHOT_ANSWERS - 1);
    expect(screen.getByText("Loading changes…")).toBeTruthy();
    await tick(SNAPSHOT_POLL_MS);
    expect(load).toHaveBeenCalledTimes(MAX_EMPTY_SNAPSHOT_ANSWERS);
    expect(screen.getByText(NO_CHANGES_RETAINED_TEXT)).toBeTruthy();
    await tick(SNAPSHOT_POLL_MS * 5);
    expect(load).toHaveBeenCalledTimes(MAX_EMPTY_SNAPSHOT_ANSWERS);
  });
});
