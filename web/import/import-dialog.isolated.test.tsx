import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { AgentModel, AttachmentModel, ProjectModel, RunModel } from "../api/models/page-records.ts";
import { deferred } from "../attachments/test-support.ts";
import { toast } from "../frame/toasts/toast.ts";
import { setImportErrorSink, type ImportErrorReport } from "./import-error-report.ts";
import type { LocalSession } from "./import-rows.ts";
import type { ImportServices } from "./ImportSessionDialog.tsx";
import { SessionImportLauncher } from "./ImportSessionLauncher.tsx";
import { requestSessionImport } from "./session-import-event.ts";

vi.mock("../frame/toasts/toast.ts", () => ({ toast: vi.fn() }));

const PROJECT = { id: "proj_1", regionCode: "in", name: "Console" } as ProjectModel;
const NOW = Date.now();

function local(id: string, extra: Partial<LocalSession> = {}): LocalSession {
  return { id, title: `Session ${id}`, cwd: `/home/ana/${id}`, gitBranch: "main", repository: null, claudeCodeVersion: "2", startedAt: null, updatedAtMs: NOW - 5 * 60_000, sizeBytes: 10, ...extra };
}

const SESSIONS = [
  local("linked", { title: "Fix login", repository: "mirtolex/console", gitBranch: "feature/login" }),
  local("scratch", { title: "Try an idea", cwd: "/tmp/scratch" }),
  local("other", { title: "Other work", repository: "someone/else" }),
];

const CLAUDE = { id: "agent_cc", harness: "claude-code", active: true } as AgentModel;

function services(overrides: { sessions?: () => Promise<unknown>; agents?: AgentModel[]; createRun?: () => Promise<RunModel>; compress?: () => Promise<unknown> } = {}) {
  const invoke = vi.fn(async (name: string) => {
    if (name === "local_sessions_list") return (overrides.sessions ?? (async () => SESSIONS))();
    if (name === "local_session_compress") return (overrides.compress ?? (async () => new Uint8Array([1, 2]).buffer))();
    throw new Error(`unexpected ${name}`);
  });
  const backend = {
    listAgents: vi.fn(async () => overrides.agents ?? [CLAUDE]),
    createAttachmentUpload: vi.fn(async () => ({ attachment: { id: "att_1" } as AttachmentModel, uploadUrl: "https://b.storage.example/o", requiredHeaders: {} })),
    completeAttachmentUpload: vi.fn(async () => ({ id: "att_1", status: "ready" }) as AttachmentModel),
    createRun: vi.fn(overrides.createRun ?? (async () => ({ id: "run_9" }) as RunModel)),
  };
  const github = {
    listProjectRepositoryLinks: vi.fn(async () => ({
      links: [{ id: "link_1", projectId: "proj_1", repository: { id: "r", fullName: "Mirtolex/Console", defaultBranch: "main", htmlUrl: "" }, linkedAt: "" }],
      nextPageToken: "",
    })),
  };
  const upload = vi.fn(async () => {});
  const value: ImportServices = { backend, invoke, github: github as unknown as ImportServices["github"], importer: { upload } };
  return { value, invoke, backend, upload };
}

function mount(project: ProjectModel | null, using: ImportServices) {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const router = createMemoryRouter(
    [
      { path: "/", element: <SessionImportLauncher project={project} services={using} /> },
      { path: "/projects/:projectId/runs/:runId", element: <p>run page</p> },
    ],
    { initialEntries: ["/"] },
  );
  render(
    <QueryClientProvider client={queryClient}>
      <RouterProvider router={router} />
    </QueryClientProvider>,
  );
  return { router, queryClient };
}

async function openDialog() {
  act(() => requestSessionImport());
  return screen.findByRole("dialog");
}

const reports: ImportErrorReport[] = [];
beforeEach(() => {
  reports.length = 0;
  setImportErrorSink((report) => reports.push(report));
});
afterEach(() => {
  cleanup();
  setImportErrorSink(null);
  vi.mocked(toast).mockClear();
});

function rowOf(id: string): HTMLElement {
  return document.querySelector(`[data-session-id="${id}"]`) as HTMLElement;
}

describe("ImportSessionLauncher", () => {
  it("with no project open, says so and shows no dialog", () => {
    mount(null, services().value);
    act(() => requestSessionImport());
    expect(toast).toHaveBeenCalledWith("Open a project to import a session into.");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("ImportSessionDialog", () => {
  it("lists the sessions in their groups with places, branches and ages", async () => {
    mount(PROJECT, services().value);
    const dialog = await openDialog();
    expect(within(dialog).getByText("Import a Claude Code session")).toBeTruthy();
    expect(within(dialog).getByText("Continue a Claude Code session from this computer in the cloud.")).toBeTruthy();
    await waitFor(() => expect(rowOf("linked")).not.toBeNull());
    const headings = [...dialog.querySelectorAll("[cmdk-group-heading]")].map((heading) => heading.textContent);
    expect(headings).toEqual(["In this project's repositories", "Outside a GitHub repository", "In other repositories"]);
    expect(rowOf("linked").textContent).toContain("Mirtolex/Console");
    expect(rowOf("linked").textContent).toContain("feature/login");
    expect(rowOf("linked").textContent).toContain("5m");
    expect(rowOf("scratch").textContent).toContain("scratch · no repository");
    expect(rowOf("scratch").textContent).not.toContain("main");
    expect(rowOf("other").textContent).toContain("someone/else isn't linked to this project");
    expect(rowOf("other").getAttribute("aria-disabled")).toBe("true");
    expect(rowOf("linked").getAttribute("data-diagnostics-name")).toBe("Import session row");
    expect(within(dialog).getByText("Imported as a private session. Changes you haven't pushed stay on this computer.")).toBeTruthy();
  });

  it("searches every word, highlights them, and says when nothing matches", async () => {
    mount(PROJECT, services().value);
    const dialog = await openDialog();
    await waitFor(() => expect(rowOf("linked")).not.toBeNull());
    const input = within(dialog).getByPlaceholderText("Search Claude Code sessions on this computer");
    fireEvent.change(input, { target: { value: "fix  LOGIN" } });
    await waitFor(() => expect(rowOf("scratch")).toBeNull());
    expect(rowOf("linked")).not.toBeNull();
    expect([...rowOf("linked").querySelectorAll("mark")].map((mark) => mark.textContent)).toEqual(["Fix", "login", "login"]);
    fireEvent.change(input, { target: { value: "nowhere" } });
    expect(await within(dialog).findByText("Nothing matches “nowhere”.")).toBeTruthy();
  });

  it.each<[string, Parameters<typeof services>[0], string]>([
    ["an empty list", { sessions: async () => [] }, "There are no Claude Code sessions on this computer."],
    ["a list that failed", { sessions: () => Promise.reject("There is no home folder to look in.") }, "Claude Code's sessions could not be read: There is no home folder to look in."],
  ])("with %s says so", async (_, overrides, text) => {
    mount(PROJECT, services(overrides).value);
    const dialog = await openDialog();
    expect(await within(dialog).findByText(text)).toBeTruthy();
  });

  it("shows the loading text while a query is pending", async () => {
    mount(PROJECT, services({ sessions: () => new Promise(() => {}) }).value);
    const dialog = await openDialog();
    expect(within(dialog).getByText("Looking for Claude Code sessions…")).toBeTruthy();
  });

  it("warns and disables every row without a Claude Code agent", async () => {
    mount(PROJECT, services({ agents: [{ ...CLAUDE, harness: "codex" }, { ...CLAUDE, active: false }] }).value);
    const dialog = await openDialog();
    expect(await within(dialog).findByText("This project has no Claude Code agent")).toBeTruthy();
    await waitFor(() => expect(rowOf("linked")).not.toBeNull());
    expect(["linked", "scratch", "other"].map((id) => rowOf(id).getAttribute("aria-disabled"))).toEqual(["true", "true", "true"]);
  });

  it("imports a row, shows its phases, refuses to close meanwhile, then opens the run", async () => {
    const run = deferred<RunModel>();
    const { value, backend } = services({ createRun: () => run.promise });
    const { router, queryClient } = mount(PROJECT, value);
    const invalidate = vi.spyOn(queryClient, "invalidateQueries");
    const dialog = await openDialog();
    await waitFor(() => expect(rowOf("linked")).not.toBeNull());
    fireEvent.click(rowOf("linked"));
    await waitFor(() => expect(rowOf("linked").textContent).toContain("Starting…"));
    expect(within(dialog).getByPlaceholderText("Search Claude Code sessions on this computer").hasAttribute("disabled")).toBe(true);
    expect(rowOf("scratch").getAttribute("aria-disabled")).toBe("true");

    fireEvent.keyDown(dialog, { key: "Escape" });
    fireEvent.pointerDown(document.body);
    fireEvent.click(document.body);
    expect(screen.queryByRole("dialog")).not.toBeNull();

    await act(async () => run.resolve({ id: "run_9" } as RunModel));
    await waitFor(() => expect(router.state.location.pathname).toBe("/projects/proj_1/runs/run_9"));
    expect(invalidate).toHaveBeenCalledWith({ queryKey: ["runs", "proj_1"] });
    expect(backend.createRun).toHaveBeenCalledTimes(1);
    expect(toast).not.toHaveBeenCalled();
  });

  it("tells which branch was missing when the run had to start from the default branch", async () => {
    let calls = 0;
    const { value } = services({
      createRun: async () => {
        calls += 1;
        if (calls === 1) throw new Error("[failed_precondition] create_from source not found");
        return { id: "run_9" } as RunModel;
      },
    });
    mount(PROJECT, value);
    await openDialog();
    await waitFor(() => expect(rowOf("linked")).not.toBeNull());
    fireEvent.click(rowOf("linked"));
    await waitFor(() =>
      expect(toast).toHaveBeenCalledWith("feature/login isn't on GitHub, so the session starts from main. Push the branch to continue from it."),
    );
  });

  it.each<[string, Parameters<typeof services>[0], string, ImportErrorReport["severity"], string]>([
    ["a known refusal", { createRun: () => Promise.reject(new Error("[failed_precondition] transcript holds no conversation")) }, "That session has no conversation to continue.", "warning", "starting"],
    ["a native refusal", { compress: () => Promise.reject("The transcript is over the import limit.") }, "The transcript is over the import limit.", "error", "reading"],
  ])("on %s shows the text, keeps the search and reports the phase", async (_, overrides, text, severity, phase) => {
    mount(PROJECT, services(overrides).value);
    const dialog = await openDialog();
    await waitFor(() => expect(rowOf("linked")).not.toBeNull());
    const input = within(dialog).getByPlaceholderText("Search Claude Code sessions on this computer") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "fix" } });
    fireEvent.click(rowOf("linked"));
    expect(await within(dialog).findByText("The session could not be imported")).toBeTruthy();
    expect(within(dialog).getByText(text)).toBeTruthy();
    expect(input.value).toBe("fix");
    expect(input.hasAttribute("disabled")).toBe(false);
    expect(rowOf("linked").getAttribute("aria-disabled")).not.toBe("true");
    expect(reports.map((report) => [report.severity, report.tags])).toEqual([[severity, { feature: "session_import", import_phase: phase }]]);
  });

  it("ignores a blocked row", async () => {
    const { value, invoke } = services();
    mount(PROJECT, value);
    await openDialog();
    await waitFor(() => expect(rowOf("other")).not.toBeNull());
    fireEvent.click(rowOf("other"));
    expect(invoke.mock.calls.map(([name]) => name)).not.toContain("local_session_compress");
  });
});
