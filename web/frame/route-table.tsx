import { lazy, Suspense, type ComponentType, type ReactNode } from "react";
import { createMemoryRouter, Navigate, type RouteObject } from "react-router";

import { LoadingState } from "./LoadingState.tsx";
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

/** A screen whose code loads when it is first shown, with `fallback` until then. */
function onDemand<Module>(load: () => Promise<Module>, pick: (module: Module) => ComponentType, fallback: ReactNode = null): ComponentType {
  const Screen = lazy(() => load().then((module) => ({ default: pick(module) })));
  return function OnDemandScreen() {
    return (
      <Suspense fallback={fallback}>
        <Screen />
      </Suspense>
    );
  };
}

// Nothing behind a sign-in is part of the first load: the sign-in screen paints without it.
const projects = () => import("../console/projects/ProjectsShell.tsx");

export const consoleScreens: ConsoleScreens = {
  ProjectsShell: onDemand(projects, (module) => module.ProjectsShell, <LoadingState />),
  ProjectsIndex: onDemand(projects, (module) => module.ProjectsIndex),
  ProjectShell: onDemand(projects, (module) => module.ProjectShell),
  LaunchPage: onDemand(() => import("../console/launch/LaunchPage.tsx"), (module) => module.LaunchPage),
  // The run layout brings the panes, the context queries and the backdrop.
  RunDetailView: onDemand(() => import("../console/run/RunDetailView.tsx"), (module) => module.RunDetailView),
  // The session view, its rows and its composer load with the first session opened.
  SessionView: onDemand(() => import("../console/session/RunSessionPage.tsx"), (module) => module.SessionRoute),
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
