// Follows the router: a navigation breadcrumb between paths, the diagnostics context of the
// page, and a page view that names the route pattern, never the ids in the path.

import type { BreadcrumbInput, DiagnosticsContext } from "../diagnostics/diagnostics-types.ts";

interface RouteMatch {
  readonly route: { readonly path?: string | undefined };
  readonly params: Readonly<Record<string, string | undefined>>;
}

export interface RouterState {
  readonly location: { readonly pathname: string };
  readonly navigation: { readonly state: string };
  readonly matches: readonly RouteMatch[];
}

export interface FollowedRouter {
  readonly state: RouterState;
  subscribe(listener: (state: RouterState) => void): () => void;
}

export interface RouteTelemetrySinks {
  addBreadcrumb(breadcrumb: BreadcrumbInput): void;
  setContext(context: DiagnosticsContext): void;
  trackPageView(pattern: string): void;
}

function patternSegment(segment: string): string {
  if (segment === "*") return "[*]";
  if (segment.startsWith(":")) return `[${segment.slice(1).replace(/\?$/, "")}]`;
  return segment;
}

/** "/projects/[projectId]/runs/[runId]" for a session's page. */
export function routePattern(matches: readonly Pick<RouteMatch, "route">[]): string {
  const segments = matches.flatMap((match) => (match.route.path ?? "").split("/")).filter((segment) => segment !== "");
  return "/" + segments.map(patternSegment).join("/");
}

export function followRouteTelemetry(router: FollowedRouter, sinks: RouteTelemetrySinks): () => void {
  let lastPath: string | null = null;
  const observe = (state: RouterState) => {
    const path = state.location.pathname;
    if (state.navigation.state !== "idle" || path === lastPath) return;
    if (lastPath !== null) {
      sinks.addBreadcrumb({ category: "navigation", message: `Navigated to ${path}`, data: { from: lastPath, to: path } });
    }
    lastPath = path;
    const params = state.matches.at(-1)?.params ?? {};
    sinks.setContext({ route: path, projectId: params.projectId ?? "", runId: params.runId ?? "" });
    sinks.trackPageView(routePattern(state.matches));
  };
  observe(router.state);
  return router.subscribe(observe);
}
