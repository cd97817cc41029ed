// Opens the problem-report dialog on "mzx:report-problem", from the menu bar and in-app buttons
// alike; the dialog's code loads only when it is first opened.

import { lazy, Suspense, useEffect, useRef, useState } from "react";

import { useApp } from "../auth/AppProvider.tsx";
import { toast } from "../frame/toasts/toast.ts";
import { createDesktopReportClient } from "./desktop-report-client.ts";
import { diagnosticsClient, nativeDiagnostics } from "../updates/telemetry-bridge.ts";
import type { ReportSession } from "./ReportProblemDialog.tsx";
import { prepareScreenshot } from "./screenshot-preparer.ts";

export const REPORT_PROBLEM_EVENT = "mzx:report-problem";

const ReportProblemDialog = lazy(() => import("./ReportProblemDialog.tsx"));

/** A detail with a non-empty run id names a session; anything else means none. */
export function sessionOfDetail(detail: unknown): ReportSession | undefined {
  if (typeof detail !== "object" || detail === null) return undefined;
  const { projectId, runId, title } = detail as Record<string, unknown>;
  if (typeof runId !== "string" || runId === "") return undefined;
  return {
    projectId: typeof projectId === "string" ? projectId : "",
    runId,
    title: typeof title === "string" && title.trim() ? title : "This session",
  };
}

interface OpenDialog {
  key: number;
  session?: ReportSession;
}

export function ReportProblemLauncher() {
  const { status } = useApp();
  const signedIn = status === "signedIn";
  const [dialog, setDialog] = useState<OpenDialog | null>(null);
  const state = useRef({ signedIn, open: false, opened: 0 });
  state.current.signedIn = signedIn;
  state.current.open = dialog !== null;

  useEffect(() => {
    const onReport = (event: Event) => {
      if (!state.current.signedIn) {
        toast("Sign in to report a problem.");
        return;
      }
      if (state.current.open) return;
      state.current.open = true;
      setDialog({ key: ++state.current.opened, session: sessionOfDetail((event as CustomEvent).detail) });
    };
    window.addEventListener(REPORT_PROBLEM_EVENT, onReport);
    return () => window.removeEventListener(REPORT_PROBLEM_EVENT, onReport);
  }, []);

  // Signing out closes an open dialog.
  useEffect(() => {
    if (!signedIn) setDialog(null);
  }, [signedIn]);

  if (!dialog) return null;
  return (
    <Suspense fallback={null}>
      <ReportProblemDialog
        key={dialog.key}
        open
        onOpenChange={(open) => {
          if (!open) setDialog(null);
        }}
        reportClient={createDesktopReportClient(diagnosticsClient, nativeDiagnostics, dialog.session)}
        prepareScreenshot={(file) => prepareScreenshot(file)}
        source="app"
        session={dialog.session}
      />
    </Suspense>
  );
}
