import type { DiagnosticsClient } from "./diagnostics-client.ts";
import type { NativeDiagnostics } from "./native-diagnostics.ts";
import type { ReportClient, ReportSession } from "./ReportProblemDialog.tsx";

/** The desktop's report client: the native log tail and panic record go along with diagnostics. */
export function createDesktopReportClient(
  client: Pick<DiagnosticsClient, "reportProblem">,
  native: Pick<NativeDiagnostics, "nativeReportFiles">,
  session?: ReportSession,
): ReportClient {
  return {
    async reportProblem(request) {
      const logFiles = request.includeDiagnostics
        ? (await native.nativeReportFiles().catch(() => [])).map((file) => ({
            name: file.name,
            mimeType: file.type,
            bytes: file.content,
          }))
        : request.logFiles;
      return client.reportProblem({
        ...request,
        ...(logFiles ? { logFiles } : {}),
        ...(session ? { context: { projectId: session.projectId, runId: session.runId } } : {}),
      });
    },
  };
}
