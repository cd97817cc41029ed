import { useEffect } from "react";
import { useNavigate } from "react-router";

import { useApp } from "../auth/AppProvider.tsx";

export interface PendingRouteOpenerProps {
  /** Opens a tab place in a tab; answers false for a path that is not one. Without tabs, every path is navigated to. */
  readonly openInTab?: (path: string) => boolean;
}

/** Opens the route a deep link asked for, once, as soon as the console shows. */
export function PendingRouteOpener({ openInTab }: PendingRouteOpenerProps) {
  const { pendingRoute, consumePendingRoute } = useApp();
  const navigate = useNavigate();
  useEffect(() => {
    if (pendingRoute === null) return;
    consumePendingRoute();
    if (openInTab?.(pendingRoute)) return;
    void navigate(pendingRoute);
  }, [pendingRoute, consumePendingRoute, navigate, openInTab]);
  return null;
}
