// Stand-ins for the console's screens until each one's own module lands; they keep the routes
// whole and show where a route leads.

import { Outlet, useParams } from "react-router";

export function LaunchPagePlaceholder() {
  return <p data-slot="launch-page" className="p-6 text-sm">New session</p>;
}

export function RunDetailViewPlaceholder() {
  const { runId } = useParams();
  return (
    <section data-slot="run-detail" data-run-id={runId} className="flex min-h-0 flex-1 flex-col">
      <Outlet />
    </section>
  );
}

export function SessionViewPlaceholder() {
  return <p data-slot="session-view" className="p-6 text-sm">Session</p>;
}
