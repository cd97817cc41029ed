import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { StrictMode, type ComponentType } from "react";
import { Outlet, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { setRouteErrorSink, type RouteErrorReport } from "./route-error-report.ts";
import { createRouteTable, type ConsoleScreens, type RouteTable } from "./route-table.tsx";

const frame = (slot: string): ComponentType =>
  function Frame() {
    return (
      <div data-slot={slot}>
        <Outlet />
      </div>
    );
  };
const leaf = (slot: string): ComponentType =>
  function Leaf() {
    return <p data-slot={slot}>{slot}</p>;
  };

const screensForTest: ConsoleScreens = {
  ProjectsShell: frame("projects-shell"),
  ProjectsIndex: leaf("projects-index"),
  ProjectShell: frame("project-shell"),
  LaunchPage: leaf("launch-page"),
  RunDetailView: frame("run-detail"),
  SessionView: leaf("session-view"),
};

function Throwing(): never {
  throw new Error("render failed");
}

let reports: RouteErrorReport[] = [];
beforeEach(() => {
  reports = [];
  setRouteErrorSink((report) => reports.push(report));
});
afterEach(() => {
  cleanup();
  setRouteErrorSink(null);
});

function show(initialEntry: string, screens: Partial<ConsoleScreens> = {}): RouteTable {
  const router = createRouteTable({ initialEntry, screens: { ...screensForTest, ...screens } });
  // Strict mode runs effects twice, as the page does in development.
  render(
    <StrictMode>
      <RouterProvider router={router} />
    </StrictMode>,
  );
  return router;
}

/** The slots on screen, outermost first. */
const slots = () =>
  [...document.querySelectorAll("[data-slot]")]
    .map((element) => (element.hasAttribute("data-route-error") ? "route-error" : element.getAttribute("data-slot")))
    .filter((slot) => slot !== null && (slot === "route-error" || slot in screenOfSlot));

const screenOfSlot = Object.fromEntries(
  ["projects-shell", "projects-index", "project-shell", "launch-page", "run-detail", "session-view"].map((slot) => [slot, true]),
);

describe("route table", () => {
  it.each<[string, string, string[]]>([
    ["/", "/projects", ["projects-shell", "projects-index"]],
    ["/nowhere/at/all", "/projects", ["projects-shell", "projects-index"]],
    ["/projects", "/projects", ["projects-shell", "projects-index"]],
    ["/projects/p1", "/projects/p1", ["projects-shell", "project-shell", "launch-page"]],
    ["/projects/p1/runs/r1", "/projects/p1/runs/r1", ["projects-shell", "project-shell", "run-detail", "session-view"]],
    ["/projects/p1/runs/r1/terminal", "/projects/p1/runs/r1", ["projects-shell", "project-shell", "run-detail", "session-view"]],
    ["/projects/p1/settings", "/projects", ["projects-shell", "projects-index"]],
    ["/projects/p1/runs/r1/files", "/projects", ["projects-shell", "projects-index"]],
  ])("%s shows %s", async (entry, pathname, shown) => {
    const router = show(entry);
    await screen.findByText(shown.at(-1)!);
    expect(router.state.location.pathname).toBe(pathname);
    expect(slots()).toEqual(shown);
  });

  it.each([
    ["an unknown path", "/stale/tab/path", "/projects"],
    ["a terminal path", "/projects/p1/runs/r1/terminal", "/projects/p1/runs/r1"],
  ])("replaces %s in the history with where it leads", async (_, target, landing) => {
    const router = show("/projects/p0");
    await screen.findByText("launch-page");
    await act(() => router.navigate(target));
    expect(router.state.location.pathname).toBe(landing);
    await act(() => router.navigate(-1));
    expect(router.state.location.pathname).toBe("/projects/p0");
  });
});

describe("route errors", () => {
  it.each<[string, Partial<ConsoleScreens>, string, string[], "fatal" | "error"]>([
    ["the session view", { SessionView: Throwing }, "/projects/p/runs/r", ["projects-shell", "project-shell", "run-detail", "route-error"], "error"],
    ["the run view", { RunDetailView: Throwing }, "/projects/p/runs/r", ["projects-shell", "route-error"], "error"],
    ["the launch page", { LaunchPage: Throwing }, "/projects/p", ["projects-shell", "route-error"], "error"],
    ["the projects index", { ProjectsIndex: Throwing }, "/projects", ["projects-shell", "route-error"], "error"],
    ["the projects shell", { ProjectsShell: Throwing }, "/projects/p", ["route-error"], "fatal"],
  ])("an error in %s is caught where it belongs", async (_, screens, entry, shown, severity) => {
    show(entry, screens);
    await screen.findByText("Something went wrong");
    expect(slots()).toEqual(shown);
    expect(screen.getByText("This page couldn't load. Try again.")).toBeTruthy();
    expect(reports.map((report) => [report.severity, report.mechanism, report.handled])).toEqual([
      [severity, "route_error", true],
    ]);
    const windowLevel = document.querySelector("[data-route-error-level=window]");
    expect(windowLevel !== null).toBe(severity === "fatal");
    if (windowLevel) expect(windowLevel.hasAttribute("data-mzx-drag-region")).toBe(true);
  });

  it("renders the route anew on Try again, keeping the location, and reports the error once", async () => {
    let broken = true;
    const failure = new Error("passing failure");
    function FlakySession() {
      if (broken) throw failure;
      return <p>session shown</p>;
    }
    const router = show("/projects/p/runs/r?tab=1#end", { SessionView: FlakySession });
    await screen.findByText("Something went wrong");
    const entries = router.state.location.key;

    broken = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await screen.findByText("session shown");
    expect(router.state.location).toMatchObject({ pathname: "/projects/p/runs/r", search: "?tab=1", hash: "#end" });
    expect(router.state.historyAction).toBe("REPLACE");
    expect(router.state.location.key).not.toBe(entries);
    expect(reports.filter((report) => report.error === failure)).toHaveLength(1);
  });
});
