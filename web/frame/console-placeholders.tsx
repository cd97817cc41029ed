// Stand-ins for the console's screens until each one's own module lands; they keep the routes
// whole and show where a route leads.

import { Outlet, useParams } from "react-router";

export function RunDetailViewPlaceholder() {
  const { runId } = useParams();
  return (
    <section data-slot="run-detail" data-run-id={runId} className="flex min-h-0 flex-1 flex-col">
      <Outlet />
    </section>
  );
}
