import { useEffect } from "react";

import { reportPageView } from "../frame/page-views.ts";
import type { RouteTable } from "../frame/route-table.tsx";
import { followRouteTelemetry } from "./route-telemetry.ts";
import { diagnosticsClient } from "./telemetry-bridge.ts";

/** Keeps the diagnostics context and page views current; mounted once by the root layout. */
export function RouteTelemetry({ router }: { readonly router: RouteTable }) {
  useEffect(
    () =>
      followRouteTelemetry(router, {
        addBreadcrumb: (breadcrumb) => diagnosticsClient.addBreadcrumb(breadcrumb),
        setContext: (context) => diagnosticsClient.setContext(context),
        trackPageView: reportPageView,
      }),
    [router],
  );
  return null;
}
