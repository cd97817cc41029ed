import { useLayoutEffect } from "react";
import { useLocation, useNavigate, useRouteError } from "react-router";

import { IconAlertTriangle } from "@tabler/icons-react";

import { Button, Empty, EmptyContent, EmptyDescription, EmptyHeader, EmptyIcon, EmptyTitle } from "../ui/index.ts";
import { reportRouteError } from "./route-error-report.ts";
import { windowDragRegion } from "./shell-bridge.ts";

export interface RouteErrorViewProps {
  /** The error of the console's own frame: fills the window, which then has no other drag area. */
  readonly windowLevel?: boolean;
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
    <Empty data-route-error="" size={windowLevel ? "default" : "sm"}>
      <EmptyHeader>
        <EmptyIcon variant="icon">
          <IconAlertTriangle aria-hidden="true" />
        </EmptyIcon>
        <EmptyTitle>Something went wrong</EmptyTitle>
        <EmptyDescription>This page couldn't load. Try again.</EmptyDescription>
      </EmptyHeader>
      <EmptyContent>
        <Button variant="outline" size="sm" onClick={tryAgain}>
          Try again
        </Button>
      </EmptyContent>
    </Empty>
  );

  if (!windowLevel) return <div className="flex flex-1 p-6">{block}</div>;
  return (
    <div {...windowDragRegion} data-route-error-level="window" className="flex min-h-0 flex-1 p-3">
      <div {...windowDragRegion} className="flex flex-1 rounded-2xl border bg-card">
        {block}
      </div>
    </div>
  );
}
