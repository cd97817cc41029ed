import { act, cleanup, render } from "@testing-library/react";
import { type ComponentType } from "react";
import { Outlet, RouterProvider } from "react-router";
import { afterEach, describe, expect, it } from "vitest";

import type { BreadcrumbInput, DiagnosticsContext } from "../diagnostics/diagnostics-types.ts";
import { consoleScreens, createRouteTable } from "../frame/route-table.tsx";
import { followRouteTelemetry, routePattern } from "./route-telemetry.ts";

afterEach(cleanup);

const frame: ComponentType = () => <Outlet />;
const screens = { ...consoleScreens, ProjectsShell: frame, ProjectShell: frame, RunDetailView: frame, ProjectsIndex: () => null, LaunchPage: () => null, SessionView: () => null };

describe("routePattern", () => {
  it.each<[string[], string]>([
    [[], "/"],
    [["/"], "/"],
    [["/projects", ":projectId", "runs/:runId"], "/projects/[projectId]/runs/[runId]"],
    [["/projects/", "", ":projectId?"], "/projects/[projectId]"],
    [["*"], "/[*]"],
    [["files/*"], "/files/[*]"],
  ])("%j is %s", (paths, pattern) => {
    expect(routePattern(paths.map((path) => ({ route: path === "" ? {} : { path } })))).toBe(pattern);
  });
});

describe("RouteTelemetry", () => {
  it("reports patterns, sets the context and leaves a breadcrumb from the second path on", async () => {
    const router = createRouteTable({ initialEntry: "/projects/p-secret/runs/r-one", screens });
    render(<RouterProvider router={router} />);
    const breadcrumbs: BreadcrumbInput[] = [];
    const contexts: DiagnosticsContext[] = [];
    const views: string[] = [];
    const stop = followRouteTelemetry(router, {
      addBreadcrumb: (crumb) => breadcrumbs.push(crumb),
      setContext: (context) => contexts.push(context),
      trackPageView: (pattern) => views.push(pattern),
    });
    await act(() => router.navigate("/projects/p-secret/runs/r-two"));
    await act(() => router.navigate("/projects/p-secret/runs/r-two?tab=1"));
    await act(() => router.navigate("/projects/p-secret/runs/r-two/terminal"));
    await act(() => router.navigate("/nowhere"));
    stop();
    await act(() => router.navigate("/projects/p2"));

    // A redirect route is seen at its own path first, then where it leads.
    const paths = [
      "/projects/p-secret/runs/r-one",
      "/projects/p-secret/runs/r-two",
      "/projects/p-secret/runs/r-two/terminal",
      "/projects/p-secret/runs/r-two",
      "/nowhere",
      "/projects",
    ];
    expect(views).toEqual([
      "/projects/[projectId]/runs/[runId]",
      "/projects/[projectId]/runs/[runId]",
      "/projects/[projectId]/runs/[runId]/terminal",
      "/projects/[projectId]/runs/[runId]",
      "/[*]",
      "/projects",
    ]);
    expect(breadcrumbs).toEqual(
      paths.slice(1).map((to, index) => ({ category: "navigation", message: `Navigated to ${to}`, data: { from: paths[index], to } })),
    );
    expect(contexts.at(0)).toEqual({ route: "/projects/p-secret/runs/r-one", projectId: "p-secret", runId: "r-one" });
    expect(contexts.at(-1)).toEqual({ route: "/projects", projectId: "", runId: "" });
  });
});
