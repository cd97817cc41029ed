import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { DelegatedTaskRecord } from "../../api/models/page-records.ts";
import { toast } from "../../frame/toasts/toast.ts";
import type { RecordPart } from "../rows/record-fields.ts";
import type { RowModel } from "../rows/row-plan.ts";
import { DelegatedTasksPart, DelegationPromptRow } from "./DelegatedTasks.tsx";
import { DelegatedTasksProvider } from "./delegated-tasks-provider.tsx";
import { delegatedTask, RUN_A, TASK_A } from "./test-support/delegated-task-fixture.ts";

afterEach(cleanup);

const NOW = Date.parse("2026-03-01T10:10:00.000Z");
const id = (n: number) => `dtk_${String(n).padStart(16, "0")}`;
const run = (n: number) => `run_${String(n).padStart(16, "0")}`;

function setup(listed: DelegatedTaskRecord[][], readOnly = false) {
  const pages = [...listed];
  const operations = {
    listDelegatedTasks: vi.fn(async () => (pages.length > 1 ? pages.shift()! : pages[0]!)),
    cancelDelegatedRun: vi.fn(async () => null),
  };
  const queryClient = new QueryClient();
  const view = (children: React.ReactNode) =>
    render(
      <QueryClientProvider client={queryClient}>
        <DelegatedTasksProvider runId="run_parent" projectId="proj_1" readOnly={readOnly} operations={operations} now={() => NOW}>
          {children}
        </DelegatedTasksProvider>
      </QueryClientProvider>,
    );
  return { operations, queryClient, view };
}

const part = (count: number) =>
  ({
    type: "data-delegated-tasks",
    data: { id: "delegated-call_1", tasks: Array.from({ length: count }, (_, n) => ({ taskId: id(n), childRunId: run(n), calls: [] })) },
  }) as unknown as RecordPart;
const record = { id: "m1", role: "assistant" as const, content: [] };

describe("a group of delegated tasks", () => {
  const four = [
    delegatedTask({ taskId: id(0), childRunId: run(0), title: "Parser", status: "running" }),
    delegatedTask({ taskId: id(1), childRunId: run(1), title: "Docs", status: "completed", completedAt: "2026-03-01T10:03:00.000Z" }),
    delegatedTask({ taskId: id(2), childRunId: run(2), title: "Tests", status: "waiting" }),
    delegatedTask({ taskId: id(3), childRunId: run(3), title: "Lint", status: "failed", completedAt: "2026-03-01T10:04:00.000Z" }),
  ];

  it("starts closed with three avatars, the count, the summary and the elapsed time", async () => {
    const { view } = setup([four]);
    view(<DelegatedTasksPart part={part(4)} record={record} running={false} />);
    const group = await screen.findByRole("region", { name: "4 delegated tasks: 1 working · 1 needs you · 1 failed · 1 done" });
    const toggle = screen.getByRole("button", { expanded: false });
    expect(toggle.textContent).toContain("+1");
    expect(toggle.textContent).toContain("4 delegated tasks");
    expect(toggle.textContent).toContain("10m 00s");
    expect(group.querySelectorAll("[data-task-avatar]")).toHaveLength(3);
    expect(group.querySelectorAll("[data-task-row]")).toHaveLength(0);
    expect([...group.querySelectorAll("[data-task-summary-counts] [data-tone]")].map((span) => span.getAttribute("data-tone"))).toEqual([
      "info",
      "warning",
      "destructive",
      "muted",
    ]);
    fireEvent.click(toggle);
    expect(group.querySelectorAll("[data-task-row]")).toHaveLength(4);
    expect(screen.getAllByRole("button", { name: "Cancel" })).toHaveLength(2);
  });
});

describe("a single task", () => {
  it("shows a loading row until the list has it, then the row with its status and its harness's mark", async () => {
    const { view, queryClient } = setup([[], [delegatedTask({ status: "running" })]]);
    const avatar = () => [document.querySelector("[data-task-avatar] [data-mark]")?.getAttribute("data-mark"), document.querySelector("[data-task-avatar] [data-tone]")?.getAttribute("data-tone")];
    view(<DelegatedTasksPart part={{ type: "data-delegated-tasks", data: { id: "x", tasks: [{ taskId: TASK_A, childRunId: RUN_A, calls: [] }] } } as unknown as RecordPart} record={record} running={false} />);
    expect(screen.getByLabelText("Delegated task, loading").textContent).toContain("Open session");
    expect(avatar()).toEqual(["robot", "muted"]);
    await act(() => queryClient.refetchQueries());
    await act(() => queryClient.refetchQueries());
    expect(await screen.findByText("Port the parser")).toBeTruthy();
    expect(screen.getByText("Working")).toBeTruthy();
    expect(avatar()).toEqual(["openai", "info"]);
    expect(screen.getByRole("link", { name: "Open session" }).getAttribute("href")).toBe(`/dashboard/p/proj_1/sessions/${RUN_A}`);
  });

  it("announces a status change once, and cancels the child run", async () => {
    const { view, queryClient, operations } = setup([[delegatedTask({ status: "running" })], [delegatedTask({ status: "running" })], [delegatedTask({ status: "completed" })]]);
    const rendered = view(
      <DelegatedTasksPart part={{ type: "data-delegated-tasks", data: { id: "x", tasks: [{ taskId: TASK_A, childRunId: RUN_A, calls: [] }] } } as unknown as RecordPart} record={record} running={false} />,
    );
    const announcer = () => rendered.container.querySelector("[data-delegated-announcer]")!.textContent;
    fireEvent.click(await screen.findByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(operations.cancelDelegatedRun).toHaveBeenCalledWith({ runId: RUN_A, reason: "cancelled_from_console", expectedVersion: "0" }));
    expect(announcer()).toBe("");
    await act(() => queryClient.refetchQueries());
    await waitFor(() => expect(announcer()).toBe("Delegated task Port the parser: Done."));
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
  });

  it("says so in a toast when the cancel fails, and offers no Cancel when read-only", async () => {
    const error = vi.spyOn(toast, "error").mockReturnValue("");
    const { view, operations } = setup([[delegatedTask({ status: "running" })]]);
    operations.cancelDelegatedRun.mockRejectedValueOnce(new Error("conflict"));
    const one = { type: "data-delegated-tasks", data: { id: "x", tasks: [{ taskId: TASK_A, childRunId: RUN_A, calls: [] }] } } as unknown as RecordPart;
    view(<DelegatedTasksPart part={one} record={record} running={false} />);
    fireEvent.click(await screen.findByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(error).toHaveBeenCalledWith("The task could not be cancelled. Try again."));
    cleanup();
    setup([[delegatedTask({ status: "running" })]], true).view(<DelegatedTasksPart part={one} record={record} running={false} />);
    expect(await screen.findByText("Working")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
  });
});

describe("polling the list", () => {
  const one = (taskId: string) =>
    ({ type: "data-delegated-tasks", data: { id: "x", tasks: [{ taskId, childRunId: RUN_A, calls: [] }] } }) as unknown as RecordPart;

  it.each([
    ["stops after the bound for an id never listed", [] as DelegatedTaskRecord[], false],
    ["keeps going while a task is unfinished", [delegatedTask({ status: "running" })], true],
  ])("%s", async (_name, listed, pollsOn) => {
    vi.useFakeTimers();
    try {
      let clock = NOW;
      const pages = [listed];
      const operations = { listDelegatedTasks: vi.fn(async () => pages[0]!), cancelDelegatedRun: vi.fn(async () => null) };
      render(
        <QueryClientProvider client={new QueryClient()}>
          <DelegatedTasksProvider runId="run_parent" projectId="proj_1" readOnly={false} operations={operations} now={() => clock}>
            <DelegatedTasksPart part={one(pollsOn ? TASK_A : "dtk_00000000000000ff")} record={record} running={false} />
          </DelegatedTasksProvider>
        </QueryClientProvider>,
      );
      const step = async (ms: number) => {
        clock += ms;
        await act(() => vi.advanceTimersByTimeAsync(ms));
      };
      await step(0);
      expect(operations.listDelegatedTasks).toHaveBeenCalledTimes(1);
      await step(5_000);
      expect(operations.listDelegatedTasks).toHaveBeenCalledTimes(2);
      for (let n = 0; n < 30; n += 1) await step(5_000);
      const after = operations.listDelegatedTasks.mock.calls.length;
      await step(60_000);
      if (pollsOn) {
        expect(operations.listDelegatedTasks.mock.calls.length).toBe(after + 12);
      } else {
        expect(after).toBeLessThanOrEqual(26);
        expect(operations.listDelegatedTasks.mock.calls.length).toBe(after);
        expect(screen.queryByLabelText("Delegated task, loading")).toBeNull();
        expect(screen.getByLabelText("Delegated task").textContent).toContain("Open session");
      }
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("polling past the bound", () => {
  it("stops only on an answer asked after the bound, which also ends the loading row", async () => {
    vi.useFakeTimers();
    try {
      let clock = NOW;
      const now = () => clock;
      const operations = { listDelegatedTasks: vi.fn(async () => [] as DelegatedTaskRecord[]), cancelDelegatedRun: vi.fn(async () => null) };
      const part = { type: "data-delegated-tasks", data: { id: "x", tasks: [{ taskId: "dtk_00000000000000ff", childRunId: RUN_A, calls: [] }] } } as unknown as RecordPart;
      const tree = () => (
        <QueryClientProvider client={client}>
          <DelegatedTasksProvider runId="run_parent" projectId="proj_1" readOnly={false} operations={operations} now={now}>
            <DelegatedTasksPart part={part} record={record} running={false} />
          </DelegatedTasksProvider>
        </QueryClientProvider>
      );
      const client = new QueryClient();
      const { rerender } = render(tree());
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(operations.listDelegatedTasks).toHaveBeenCalledTimes(1);
      // The bound passes between two answers, and the page draws in between.
      clock += 125_000;
      rerender(tree());
      expect(screen.getByLabelText("Delegated task, loading")).toBeTruthy();
      await act(() => vi.advanceTimersByTimeAsync(5_000));
      expect(operations.listDelegatedTasks).toHaveBeenCalledTimes(2);
      // The answer reaches the row on the query's next notification.
      await act(() => vi.advanceTimersByTimeAsync(10));
      expect(screen.queryByLabelText("Delegated task, loading")).toBeNull();
      await act(() => vi.advanceTimersByTimeAsync(30_000));
      expect(operations.listDelegatedTasks).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the details card", () => {
  it("opens on focus of the title, links only safe pull requests and toggles the tool calls", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const { view } = setup([
        [
          delegatedTask({
            status: "completed",
            summary: "Ported.",
            changesCapture: "captured",
            completedAt: "2026-03-01T10:05:00.000Z",
            publications: [
              { repository: "acme/api", branch: "b", pullRequestNumber: 7, pullRequestUrl: "https://github.com/acme/api/pull/7", status: "open" },
              { repository: "acme/web", branch: "b", pullRequestNumber: 8, pullRequestUrl: "https://u:p@github.com/acme/web/pull/8", status: "open" },
            ],
          }),
        ],
      ]);
      const calls = [{ toolCallId: "call_1", label: "Delegate a task", output: "started" }];
      view(<DelegatedTasksPart part={{ type: "data-delegated-tasks", data: { id: "x", tasks: [{ taskId: TASK_A, childRunId: RUN_A, calls }] } } as unknown as RecordPart} record={record} running={false} />);
      fireEvent.focus(await screen.findByRole("button", { name: "Port the parser" }));
      expect(screen.queryByRole("group", { name: "Task details" })).toBeNull();
      await act(() => vi.advanceTimersByTimeAsync(300));
      const card = screen.getByRole("group", { name: "Task details" });
      expect(card.textContent).toContain("Codex · gpt-5");
      expect(card.textContent).not.toContain("codex");
      expect(card.textContent).toContain("Ported.");
      expect(card.textContent).toContain("No changes");
      expect(screen.getByRole("link", { name: "Published acme/api#7" }).getAttribute("href")).toBe("https://github.com/acme/api/pull/7");
      expect(screen.queryByRole("link", { name: "Published acme/web#8" })).toBeNull();
      expect(screen.getByText("Published acme/web#8")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "Show 1 tool call" }));
      expect(card.textContent).toContain("started");
      expect(screen.getByRole("button", { name: "Hide the tool calls" })).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the details card's agent", () => {
  it.each([
    ["a listed harness by its label", "claude-code", "sonnet", "Claude Code · sonnet"],
    ["the custom-agent harness by its label", "acp", "", "Custom agent"],
    ["a harness the table does not list as another agent", "hermes", "m1", "Another agent · m1"],
    ["no harness as another agent", " ", "", "Another agent"],
  ])("names %s, never the raw id", async (_case, harness, model, line) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const { view } = setup([[delegatedTask({ harness, model })]]);
      view(<DelegatedTasksPart part={{ type: "data-delegated-tasks", data: { id: "x", tasks: [{ taskId: TASK_A, childRunId: RUN_A, calls: [] }] } } as unknown as RecordPart} record={record} running={false} />);
      fireEvent.focus(await screen.findByRole("button", { name: "Port the parser" }));
      await act(() => vi.advanceTimersByTimeAsync(300));
      const card = screen.getByRole("group", { name: "Task details" });
      expect([...card.querySelectorAll("div.text-muted-foreground")].map((element) => element.textContent)).toContain(line);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("a delegation prompt row", () => {
  const row = (delegation: Record<string, unknown>) =>
    ({
      id: "u1",
      kind: "delegation",
      record: { id: "u1", role: "user", content: [{ type: "text", text: "A task you delegated has finished.\nfull prompt" }], metadata: { custom: { delegation } } },
    }) as unknown as RowModel;

  it.each([
    [{ kind: "result", taskId: TASK_A, childRunId: RUN_A, title: "Port the parser" }, "Result from Port the parser"],
    [{ kind: "question", taskId: TASK_A, childRunId: RUN_A }, "Question from a delegated task"],
  ])("labels %j", async (delegation, label) => {
    setup([[]]).view(<DelegationPromptRow row={row(delegation)} fallback={null} />);
    const group = screen.getByRole("group", { name: label });
    expect(group.textContent).toContain("Open session");
    expect(group.textContent).not.toContain("full prompt");
    fireEvent.click(screen.getByRole("button", { name: "Show prompt" }));
    expect(group.textContent).toContain("full prompt");
    expect(screen.getByRole("button", { name: "Hide the prompt" })).toBeTruthy();
  });
});
