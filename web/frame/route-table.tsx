import { lazy, Suspense, type ComponentType } from "react";
import { createMemoryRouter, Navigate, type RouteObject } from "react-router";

import { ProjectShell, ProjectsIndex, ProjectsShell } from "../console/projects/ProjectsShell.tsx";
import { LaunchPage } from "../console/launch/LaunchPage.tsx";
import { RouteErrorView } from "./RouteErrorView.tsx";

export const PROJECTS_PATH = "/projects";

/** The screens the routes lead to. */
export interface ConsoleScreens {
  readonly ProjectsShell: ComponentType;
  readonly ProjectsIndex: ComponentType;
  readonly ProjectShell: ComponentType;
  readonly LaunchPage: ComponentType;
  readonly RunDetailView: ComponentType;
  readonly SessionView: ComponentType;
}

// The session view, its rows and its composer load with the first session opened.
const LazySessionRoute = lazy(() => import("../console/session/RunSessionPage.tsx").then((module) => ({ default: module.SessionRoute })));

// The run layout brings the panes, the context queries and the backdrop.
const LazyRunDetailView = lazy(() => import("../console/run/RunDetailView.tsx").then((module) => ({ default: module.RunDetailView })));

function RunDetailRoute() {
  return (
    <Suspense fallback={null}>
      <LazyRunDetailView />
    </Suspense>
  );
}

function SessionRoute() {
  return (
    <Suspense fallback={null}>
      <LazySessionRoute />
    </Suspense>
  );
}

export const consoleScreens: ConsoleScreens = {
  ProjectsShell,
  ProjectsIndex,
  ProjectShell,
  LaunchPage,
  RunDetailView: RunDetailRoute,
  SessionView: SessionRoute,
};

const toProjects = <Navigate to={PROJECTS_PATH} replace />;

/** The console's routes. An error element catches its route and children without their own. */
export function consoleRoutes(screens: ConsoleScreens = consoleScreens): RouteObject[] {
  const { ProjectsShell, ProjectsIndex, ProjectShell, LaunchPage, RunDetailView, SessionView } = screens;
  return [
    { path: "/", element: toProjects },
    {
      path: PROJECTS_PATH,
      element: <ProjectsShell />,
      errorElement: <RouteErrorView windowLevel />,
      children: [
        { index: true, element: <ProjectsIndex />, errorElement: <RouteErrorView /> },
        {
          path: ":projectId",
          element: <ProjectShell />,
          errorElement: <RouteErrorView />,
          children: [
            { index: true, element: <LaunchPage /> },
            {
              path: "runs/:runId",
              element: <RunDetailView />,
              children: [
                { index: true, element: <SessionView />, errorElement: <RouteErrorView /> },
                // The terminal is a pane of the session, not a place of its own.
                { path: "terminal", element: <Navigate to=".." replace /> },
              ],
            },
          ],
        },
      ],
    },
    { path: "*", element: toProjects },
  ];
}

export interface RouteTableOptions {
  /** Where the page starts: the active tab's location once tabs exist. */
  readonly initialEntry?: string;
  readonly screens?: ConsoleScreens;
}

export function createRouteTable({ initialEntry = PROJECTS_PATH, screens }: RouteTableOptions = {}) {
  return createMemoryRouter(consoleRoutes(screens), { initialEntries: [initialEntry] });
}

export type RouteTable = ReturnType<typeof createRouteTable>;
