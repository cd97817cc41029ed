// What the root shows while the stored session loads, and while the console's code does.
import { windowDragRegion } from "./shell-bridge.ts";

export function LoadingState() {
  return (
    <div
      {...windowDragRegion}
      data-slot="loading-state"
      role="status"
      aria-busy="true"
      className="flex flex-1 flex-col gap-3 p-6 in-data-[vibrancy=macos]:pt-12"
    >
      <span className="sr-only">Loading the console</span>
      <div className="h-4 w-40 animate-pulse rounded bg-muted" />
      <div className="h-40 w-full animate-pulse rounded-lg bg-muted" />
    </div>
  );
}
