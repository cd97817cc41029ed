import { useLayoutEffect } from "react";
import { useLocation, useNavigate, useRouteError } from "react-router";

import { Button, cn } from "../ui/index.ts";
import { reportRouteError } from "./route-error-report.ts";
import { windowDragRegion } from "./shell-bridge.ts";

export interface RouteErrorViewProps {
  /** The error of the console's own frame: fills the window, which then has no other drag area. */
  readonly windowLevel?: boolean;
}

function WarningTriangle() {
  return (
    <svg viewBox="0 0 24 24" className="size-8 text-destructive" fill="none" stroke="currentColor" strokeWidth={1.75} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M10.24 3.96 1.82 18a2 2 0 0 0 1.7 3h16.96a2 2 0 0 0 1.7-3L13.76 3.96a2 2 0 0 0-3.52 0Z" />
      <path d="M12 9v4" />
      <path d="M12 17h.01" />
    </svg>
  );
}

export function RouteErrorView({ windowLevel = false }: RouteErrorViewProps) {
  const error = useRouteError();
  const location = useLocation();
  const navigate = useNavigate();

  useLayoutEffect(() => {
    reportRouteError(error, windowLevel ? "fatal" : "error");
  }, [error, windowLevel]);

  const tryAgain = () => {
    void navigate(
      { pathname: location.pathname, search: location.search, hash: location.hash },
      { replace: true, state: location.state },
    );
  };

  const block = (
    <div data-route-error="" data-slot="empty-state" className="flex flex-col items-center gap-3 text-center">
      <WarningTriangle />
      <h2 className="text-base font-semibold">Something went wrong</h2>
      <p className="text-sm text-muted-foreground">This page couldn't load. Try again.</p>
      <Button variant="outline" size="sm" onClick={tryAgain}>
        Try again
      </Button>
    </div>
  );

  if (!windowLevel) return <div className="flex flex-1 items-center justify-center p-8">{block}</div>;
  return (
    <div {...windowDragRegion} data-route-error-level="window" className="flex h-dvh w-dvw p-3">
      <div {...windowDragRegion} className={cn("flex flex-1 items-center justify-center rounded-2xl border bg-card p-8")}>
        {block}
      </div>
    </div>
  );
}
