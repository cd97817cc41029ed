import { QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createAppQueryClient } from "../../api/facade/app-query-client.ts";
import type { ChangesSnapshot, ChangesSnapshotLoader } from "./changes-snapshot-loader.ts";
import { diffCardCase } from "./DiffCard.tsx";
import type { ReviewFile } from "./review-files.ts";
import { ReviewPane } from "./ReviewPane.tsx";
import { MAX_EMPTY_SNAPSHOT_ANSWERS, SNAPSHOT_POLL_MS } from "./retained-changes.ts";
import { RunChangesView } from "./RunChangesView.tsx";
import { MemoryStorage, reviewFile, segment } from "./test-support/review-fixtures.ts";

afterEach(cleanup);

describe("diff card cases, first match wins", () => {
  const renamedOnly = "diff --git a/a.txt b/b.txt\nsimilarity index 100%\nrename from a.txt\nrename to b.txt\n";
  it.each<[string, Partial<ReviewFile>, string, string?]>([
    ["a truncated snapshot with its message", { snapshotDiffTruncated: true, snapshotDiffMessage: "too big", diffTruncated: true, isBinary: true }, "Snapshot diff was truncated", "too big"],
    ["a truncated snapshot without one", { snapshotDiffTruncated: true }, "Snapshot diff was truncated", "The retained snapshot exceeded its size limit, so line-level changes are unavailable."],
    ["a truncated file", { diffTruncated: true, isBinary: true }, "File diff was truncated"],
    ["a binary file", { isBinary: true }, "Binary file changed", "A text diff cannot be rendered for this file."],
    ["no patch", { patch: undefined }, "Diff content is unavailable", "The patch is empty."],
    ["a patch without files", { patch: "Binary junk" }, "No renderable file diff was found", "The patch did not contain a renderable file diff."],
    ["a broken hunk", { patch: "--- a/x\n+++ b/x\n@@ -1,3 +1 @@\n-a\n" }, "The retained patch could not be parsed"],
    ["two segments", { patch: segment("a", "1\n", "2\n") + segment("b", "1\n", "2\n") }, "File diff could not be isolated"],
    ["a rename without edits", { changeType: "renamed", patch: renamedOnly }, "File renamed without line changes", "The retained patch only contains file metadata."],
    ["a mode change alone", { patch: "diff --git a/s.sh b/s.sh\nold mode 100644\nnew mode 100755\n" }, "No line-level changes are available"],
  ])("shows %s", (_, overrides, title, body) => {
    const result = diffCardCase(reviewFile("x.txt", overrides));
    expect(result).toMatchObject({ kind: "message", title, ...(body ? { body } : {}) });
  });

  it("renders a diff otherwise", () => {
    expect(diffCardCase(reviewFile("x.txt")).kind).toBe("diff");
  });
});

describe("ReviewPane", () => {
  const files = ["src/a.ts", "src/b.ts", "docs/c.md"].map((path) => reviewFile(path));
  const totals = { additions: 3, deletions: 3 };
  const articles = () => screen.getAllByRole("article");
  const viewedBox = (path: string) => screen.getByRole("checkbox", { name: `Mark ${path} viewed` });

  it("keeps a viewed mark across a reload and loses it once the file's diff changes", () => {
    const storage = new MemoryStorage();
    const first = render(<ReviewPane files={files} branchLabel="mzx/run_1" baseBranch="main" totals={totals} storage={storage} locationPath="/projects/p/runs/r" />);
    expect(screen.getByText("0 of 3 viewed")).toBeTruthy();
    fireEvent.click(viewedBox("src/b.ts"));
    expect(screen.getByText("1 of 3 viewed")).toBeTruthy();
    // Ticking collapses the card and offers to expand it.
    expect(screen.getByRole("button", { name: "Expand src/b.ts" })).toBeTruthy();
    expect([...storage.items.keys()]).toEqual(["mirtolex:changes-viewed:unknown"]);
    first.unmount();

    render(<ReviewPane files={files} branchLabel="mzx/run_1" totals={totals} storage={storage} locationPath="/projects/p/runs/r" />);
    expect(screen.getByText("1 of 3 viewed")).toBeTruthy();
    expect(viewedBox("src/b.ts").getAttribute("aria-checked")).toBe("true");
    // Marks read from storage start expanded.
    expect(screen.getByRole("button", { name: "Collapse src/b.ts" })).toBeTruthy();
    cleanup();

    const changed = files.map((file) => (file.path === "src/b.ts" ? reviewFile(file.path, { patch: segment(file.path, "old\n", "other\n") }) : file));
    render(<ReviewPane files={changed} branchLabel="mzx/run_1" totals={totals} storage={storage} locationPath="/projects/p/runs/r" />);
    expect(screen.getByText("0 of 3 viewed")).toBeTruthy();
  });

  it("cycles Next unviewed past marked files and hides it once all are viewed", () => {
    render(<ReviewPane files={files} branchLabel="b" totals={totals} storage={new MemoryStorage()} />);
    const current = () => articles().find((article) => article.dataset.current)?.getAttribute("aria-label");
    expect(current()).toBe("src/a.ts");
    fireEvent.click(viewedBox("src/b.ts"));
    fireEvent.click(screen.getByRole("button", { name: "Next unviewed" }));
    expect(current()).toBe("docs/c.md");
    fireEvent.click(screen.getByRole("button", { name: "Next unviewed" }));
    expect(current()).toBe("src/a.ts");
    fireEvent.click(viewedBox("src/a.ts"));
    fireEvent.click(viewedBox("docs/c.md"));
    expect(screen.queryByRole("button", { name: "Next unviewed" })).toBeNull();
  });

  it.each([
    [1_500, 501, true],
    [1_500, 500, false],
  ])("with %i added and %i removed lines, large mode is %s", (additions, deletions, large) => {
    render(<ReviewPane files={files} branchLabel="b" totals={{ additions, deletions }} storage={null} />);
    expect(screen.queryByText("This diff is large, showing one file at a time") !== null).toBe(large);
    expect(articles()).toHaveLength(large ? 1 : 3);
    if (!large) return;
    expect(screen.getByText("1 of 3")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Previous file" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Next file" }));
    fireEvent.click(screen.getByRole("button", { name: "Next file" }));
    expect(screen.getByText("3 of 3")).toBeTruthy();
    expect(articles()[0]?.getAttribute("aria-label")).toBe("docs/c.md");
    expect((screen.getByRole("button", { name: "Next file" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("shows the header's branch, base and stat, the tree and the layout switch", () => {
    render(<ReviewPane files={files} branchLabel="mzx/run_1" baseBranch="main" totals={{ additions: 1, deletions: 4 }} storage={null} />);
    const section = screen.getByRole("region", { name: "Review" });
    expect(within(section).getByTitle("mzx/run_1 → main")).toBeTruthy();
    expect(within(section).getByText("1 line added, 4 removed")).toBeTruthy();
    expect(within(section).getByRole("tree", { name: "Files" })).toBeTruthy();
    expect(screen.queryByRole("searchbox")).toBeNull();
    const split = within(screen.getByRole("group", { name: "Diff layout" })).getByRole("button", { name: "Split" });
    fireEvent.click(split);
    expect(split.getAttribute("aria-pressed")).toBe("true");
  });

  it("offers the filter only above eight files", () => {
    const many = Array.from({ length: 9 }, (_, index) => reviewFile(`f${index}.ts`));
    render(<ReviewPane files={many} branchLabel="b" totals={totals} storage={null} />);
    expect(screen.getByRole("searchbox", { name: "Search files" }).getAttribute("placeholder")).toBe("Filter files…");
  });
});

function snapshotOf(path: string): ChangesSnapshot {
  return {
    id: "s",
    runId: "run_1",
    repositoryId: "r",
    projectRepositoryLinkId: "",
    repositoryFullName: "acme/app",
    workspaceRelativePath: "",
    isPrimary: true,
    baseBranch: "main",
    finalBranch: "",
    baseCommitSha: "",
    finalCommitSha: "",
    changedFiles: [{ path, changeType: "modified", additions: 1, deletions: 1, isBinary: false, diffTruncated: false }],
    unifiedDiff: segment(path, "a\n", "b\n"),
    diffTruncated: false,
    containsBinaryChanges: false,
    capturedAt: "",
    version: "1",
  };
}

describe("RunChanges polling", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function mount(answers: () => Promise<ChangesSnapshot[]>, status = "succeeded") {
    const load = vi.fn(answers);
    const loader = { load } as unknown as ChangesSnapshotLoader;
    const client = createAppQueryClient();
    render(
      <QueryClientProvider client={client}>
        <RunChangesView run={{ id: "run_1", status }} loader={loader} storage={null} />
      </QueryClientProvider>,
    );
    return load;
  }
  const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

  it("says a running run is still running and asks nothing", async () => {
    const load = mount(async () => [], "running");
    await tick(SNAPSHOT_POLL_MS * 3);
    expect(screen.getByText("Still running")).toBeTruthy();
    expect(load).not.toHaveBeenCalled();
  });

  it("polls every 10 s until a snapshot arrives, then stops", async () => {
    let calls = 0;
    const load = mount(async () => (++calls >= 3 ? [snapshotOf("src/x.ts")] : []));
    await tick(0);
    expect(screen.getByText("No changes yet")).toBeTruthy();
    await tick(SNAPSHOT_POLL_MS);
    await tick(SNAPSHOT_POLL_MS);
    expect(load).toHaveBeenCalledTimes(3);
    await tick(10);
    expect(screen.getByRole("article", { name: "src/x.ts" })).toBeTruthy();
    // An empty final branch reads as the run's own.
    expect(screen.getByTitle("mzx/run_1 → main")).toBeTruthy();
    await tick(SNAPSHOT_POLL_MS * 5);
    expect(load).toHaveBeenCalledTimes(3);
  });

  it("stops after a failure and says the changes are unavailable", async () => {
    const load = mount(async () => {
      throw new Error("down");
    });
    await tick(SNAPSHOT_POLL_MS);
    expect(screen.getByText("Changes unavailable")).toBeTruthy();
    const asked = load.mock.calls.length;
    await tick(SNAPSHOT_POLL_MS * 5);
    expect(load.mock.calls.length).toBe(asked);
  });

  it("gives up after 30 empty answers in a row and shows no changes", async () => {
    const load = mount(async () => []);
    await tick(0);
    for (let answer = 1; answer < MAX_EMPTY_SNAPSHOT_ANSWERS + 5; answer += 1) await tick(SNAPSHOT_POLL_MS);
    expect(load).toHaveBeenCalledTimes(MAX_EMPTY_SNAPSHOT_ANSWERS);
    expect(screen.getByText("No changes yet")).toBeTruthy();
    // With no snapshot there is no base branch: only the run's branch.
    expect(screen.getByText("mzx/run_1").textContent).toBe("mzx/run_1");
  });
});
