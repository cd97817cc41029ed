import { useEffect } from "react";
import { RouterProvider } from "react-router";

import { useApp } from "../auth/AppProvider.tsx";
import { DockBadge } from "../console/live/DockBadge.tsx";
import { SignInScreen } from "../auth/SignInScreen.tsx";
import { ReportProblemLauncher } from "../diagnostics/ReportProblemLauncher.tsx";
import { AppErrorBanner } from "./AppErrorBanner.tsx";
import type { RouteTable } from "./route-table.tsx";
import { ShortcutSheet } from "./toasts/ShortcutSheet.tsx";
import { Toaster } from "./toasts/Toaster.tsx";
import { IdentitySync } from "../updates/IdentitySync.tsx";
import { RouteTelemetry } from "../updates/RouteTelemetry.tsx";
import { UpdateNotices } from "../updates/UpdateNotices.tsx";
import { DownloadFailureNotices } from "../attachments/DownloadFailureNotices.tsx";
import { DitherBackdrop } from "../console/run/DitherBackdrop.tsx";
import { GLASS_BACKDROP } from "../console/run/dither.ts";
import { LoadingState } from "./LoadingState.tsx";
import { warmUpHighlighterWhenIdle } from "../console/rendering/highlighter-warmup.ts";

// Mounted with the first settled screen (sign-in or console) and kept across the switch between
// them, so the code highlighter loads once, after that screen has painted.
function HighlighterWarmup() {
  useEffect(() => warmUpHighlighterWhenIdle(), []);
  return null;
}

function RootContent({ router }: { router: RouteTable }) {
  const { status, backend } = useApp();
  if (status === "loading") return <LoadingState />;
  return (
    <>
      {backend ? <RouterProvider router={router} /> : <SignInScreen />}
      <HighlighterWarmup />
    </>
  );
}

export interface RootLayoutProps {
  readonly router: RouteTable;
}

/** The full-window frame; mounted once for the life of the page. */
export function RootLayout({ router }: RootLayoutProps) {
  return (
    <div data-slot="root-layout" className="relative flex h-dvh w-dvw flex-col overflow-hidden">
      <div data-glass-backdrop="" aria-hidden="true" className="pointer-events-none absolute inset-0 -z-10">
        <DitherBackdrop layers={GLASS_BACKDROP} />
      </div>
      <AppErrorBanner />
      <div className="flex min-h-0 flex-1 flex-col">
        <RootContent router={router} />
      </div>
      <Toaster />
      <ShortcutSheet />
      <DockBadge />
      <UpdateNotices />
      <DownloadFailureNotices />
      <RouteTelemetry router={router} />
      <IdentitySync />
      <ReportProblemLauncher />
    </div>
  );
}
