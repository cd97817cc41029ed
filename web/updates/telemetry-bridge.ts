// The page's one diagnostics client, made when the entry module is evaluated, its capture hooks,
// and the telemetry the rest of the page reports through.

import type { Interceptor } from "@connectrpc/connect";

import deploymentValues from "../../config/deployment.json";
import { readBuildSettings, type Deployment } from "../api/origins/build-settings.ts";
import { installDiagnosticsInterceptor } from "../api/transport/diagnostics-interceptor.ts";
import { shellPutFile } from "../attachments/shell-upload.ts";
import { installDiagnosticsBrowserHooks } from "../diagnostics/browser-hooks.ts";
import { connectCommandTrail } from "../diagnostics/command-trail.ts";
import { deviceFacts, pageBrowserEnvironment } from "../diagnostics/device-facts.ts";
import { createDiagnosticsClient, type DiagnosticsClient } from "../diagnostics/diagnostics-client.ts";
import { createDiagnosticsStorage } from "../diagnostics/diagnostics-storage.ts";
import type { DiagnosticsEnvironment } from "../diagnostics/diagnostics-types.ts";
import { createNativeDiagnostics } from "../diagnostics/native-diagnostics.ts";
import { pageCommandTrail } from "../diagnostics/page-command-trail.ts";
import { setPageViewReporter } from "../frame/page-views.ts";
import { setRouteErrorSink } from "../frame/route-error-report.ts";
import { invokeCommand, isDesktop, osVersion, platformName } from "../frame/shell-bridge.ts";
import { setImportErrorSink } from "../import/import-error-report.ts";
import { removeAnalyticsState, runHookSteps, type HookStep } from "./diagnostics-hooks.ts";
import { diagnosticsTransport } from "./diagnostics-transport.ts";
import type { AnalyticsSdk, CrashSdk, SdkLoader } from "./outside-sdks.ts";
import { createTelemetry, releaseText, type Telemetry } from "./telemetry.ts";

export { setDiagnosticsTransport } from "./diagnostics-transport.ts";
export type { TelemetryAccount } from "./telemetry.ts";

export const CLIENT_FAILED = "Error tracking could not start.";
export const REPORTS_UNAVAILABLE = "Problem reports are unavailable.";

const deployment = deploymentValues as Deployment & { readonly analyticsOrigin: string };
const settings = readBuildSettings(import.meta.env, deployment);
const ENVIRONMENTS: readonly DiagnosticsEnvironment[] = ["production", "staging", "development"];

function pageEnvironment(): DiagnosticsEnvironment {
  const named = settings.VITE_MIRTOLEX_ENV as DiagnosticsEnvironment | undefined;
  return named && ENVIRONMENTS.includes(named) ? named : "production";
}

/** Stands in when the client cannot be made: every operation does nothing. */
export const inertDiagnosticsClient = Object.freeze({
  setContext: () => {},
  setAccount: () => {},
  addBreadcrumb: () => {},
  addLog: () => {},
  captureError: () => "",
  reportProblem: () => Promise.reject(new Error(REPORTS_UNAVAILABLE)),
  interceptor: ((next) => next) as Interceptor,
  flush: async () => {},
  close: () => {},
  failedTraceIds: () => [],
  recentErrors: () => [],
  breadcrumbs: () => [],
  logLines: () => [],
  context: () => ({}),
}) satisfies DiagnosticsClient;

let telemetry: Telemetry | null = null;

function createPageClient(): DiagnosticsClient {
  try {
    return createDiagnosticsClient({
      app: "desktop",
      release: releaseText(settings.VITE_APP_VERSION),
      environment: pageEnvironment(),
      device: () => deviceFacts(pageBrowserEnvironment(), isDesktop() ? { platform: platformName, osVersion } : null),
      storage: createDiagnosticsStorage(),
      transport: diagnosticsTransport,
      putFile: shellPutFile,
      beforeSend: (event) => telemetry?.beforeSend(event) ?? event,
    });
  } catch {
    console.warn(CLIENT_FAILED);
    return inertDiagnosticsClient;
  }
}

export const diagnosticsClient: DiagnosticsClient = createPageClient();

// Each SDK is imported only into a build with its key; without one its branch is dropped.
const loadCrashSdk: SdkLoader<CrashSdk> | null =
  import.meta.env.MZX_CRASH_SDK === "on"
    ? () => import("./sentry-crash-sdk.ts").then((module) => module.sentryCrashSdk)
    : null;
const loadAnalyticsSdk: SdkLoader<AnalyticsSdk> | null =
  import.meta.env.MZX_ANALYTICS_SDK === "on"
    ? () => import("./posthog-analytics-sdk.ts").then((module) => module.posthogAnalyticsSdk)
    : null;

telemetry = createTelemetry({
  client: diagnosticsClient,
  settings: {
    dsn: settings.VITE_SENTRY_DSN,
    analyticsKey: settings.VITE_POSTHOG_PROJECT_TOKEN,
    version: settings.VITE_APP_VERSION,
    crashEnvironment: settings.VITE_MIRTOLEX_ENV,
    analyticsHost: deployment.analyticsOrigin,
  },
  loadCrashSdk,
  loadAnalyticsSdk,
});
const pageTelemetry: Telemetry = telemetry;

export const reportError = pageTelemetry.reportError;
export const reportErrorOnce = pageTelemetry.reportErrorOnce;
export const setTelemetryAccount = pageTelemetry.setTelemetryAccount;
export const trackPageView = pageTelemetry.trackPageView;
/** The root's error callbacks, given when the root is created. */
export const RootErrorHandlers = pageTelemetry.rootErrorHandlers;

try {
  installDiagnosticsInterceptor(diagnosticsClient.interceptor);
} catch {
  // Cloud calls then go without breadcrumbs.
}
setRouteErrorSink((report) =>
  void reportErrorOnce(report.error, { mechanism: report.mechanism, severity: report.severity, handled: report.handled }),
);
setImportErrorSink((report) => void reportError(report.error, { severity: report.severity, tags: report.tags }));
setPageViewReporter(trackPageView);

export const nativeDiagnostics = createNativeDiagnostics({
  isDesktop,
  call: (name, args) => invokeCommand(name, args),
  warn: (message) => console.warn(message),
});

function pageStorages(): (Storage | undefined)[] {
  const read = (name: "localStorage" | "sessionStorage") => {
    try {
      return globalThis[name];
    } catch {
      return undefined;
    }
  };
  return [read("localStorage"), read("sessionStorage")];
}

export function diagnosticsHookSteps(client: DiagnosticsClient = diagnosticsClient): HookStep[] {
  return [
    { name: "the browser handlers", run: () => installDiagnosticsBrowserHooks(client) },
    { name: "the command trail", run: () => connectCommandTrail(pageCommandTrail, client) },
    { name: "the panic report", run: () => nativeDiagnostics.reportPendingPanic(client) },
    { name: "the old analytics state", run: () => removeAnalyticsState(pageStorages()) },
    { name: "the crash reporting", run: () => pageTelemetry.startCrashReporting() },
  ];
}

/** The boot's first step; never throws, and settles once every step has. */
export function installDiagnosticsHooks(client: DiagnosticsClient = diagnosticsClient): Promise<void> {
  return runHookSteps(diagnosticsHookSteps(client), (message) => console.warn(message));
}
