import { useApp } from "../auth/AppProvider.tsx";
import { Button } from "../ui/index.ts";
import { windowDragRegion } from "./shell-bridge.ts";

/** The last sign-in or session error, across the top of the window until dismissed. */
export function AppErrorBanner() {
  const { error, dismissError } = useApp();
  if (error === null) return null;
  return (
    <div
      role="alert"
      data-slot="app-error-banner"
      {...windowDragRegion}
      className="relative z-20 flex shrink-0 items-center gap-3 border-b border-destructive/30 bg-destructive/15 px-4 py-2 text-sm text-destructive in-data-[vibrancy=macos]:min-h-11 in-data-[vibrancy=macos]:pl-22"
    >
      <span className="min-w-0 flex-1 break-words">{error}</span>
      <Button variant="ghost" size="xs" onClick={dismissError}>
        Dismiss
      </Button>
    </div>
  );
}
