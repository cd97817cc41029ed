// The page's one diagnostics client, made when the entry module is evaluated, and the steps
// that connect it to the window, the command trail and the cloud clients.

import type { Interceptor } from "@connectrpc/connect";

import deploymentValues from "../../config/deployment.json";
import { shellPutFile } from "../attachments/shell-upload.ts";
import { installDiagnosticsInterceptor } from "../api/transport/diagnostics-interceptor.ts";
import { readBuildSettings, type Deployment } from "../api/origins/build-settings.ts";
import { invokeCommand, isDesktop, osVersion, platformName } from "../frame/shell-bridge.ts";
import { deviceFacts, pageBrowserEnvironment } from "./device-facts.ts";
import { registeredDiagnosticsTransport } from "./diagnostics-transport.ts";
import { installDiagnosticsBrowserHooks } from "./browser-hooks.ts";
import { connectCommandTrail } from "./command-trail.ts";
import { createDiagnosticsClient, type DiagnosticsClient } from "./diagnostics-client.ts";
import { createDiagnosticsStorage } from "./diagnostics-storage.ts";
import type { DiagnosticsEnvironment } from "./diagnostics-types.ts";
import { createNativeDiagnostics } from "./native-diagnostics.ts";
import { pageCommandTrail } from "./page-command-trail.ts";

const ENVIRONMENTS: readonly DiagnosticsEnvironment[] = ["production", "staging", "development"];

function buildFacts(): { release: string; environment: DiagnosticsEnvironment } {
  const settings = readBuildSettings(import.meta.env, deploymentValues as Deployment);
  const named = settings.VITE_MIRTOLEX_ENV as DiagnosticsEnvironment | undefined;
  return {
    release: settings.VITE_APP_VERSION ?? "",
    environment: named && ENVIRONMENTS.includes(named) ? named : "production",
  };
}

const inertClient: DiagnosticsClient = Object.freeze({
  setContext: () => {},
  setAccount: () => {},
  addBreadcrumb: () => {},
  addLog: () => {},
  captureError: () => "",
  reportProblem: () => Promise.reject(new Error("Problem reports are unavailable.")),
  interceptor: (next: Parameters<Interceptor>[0]) => next,
  flush: async () => {},
  close: () => {},
  failedTraceIds: () => [],
  recentErrors: () => [],
  breadcrumbs: () => [],
  logLines: () => [],
  context: () => ({}),
});

function createPageClient(): DiagnosticsClient {
  try {
    return createDiagnosticsClient({
      app: "desktop",
      ...buildFacts(),
      device: () => deviceFacts(pageBrowserEnvironment(), isDesktop() ? { platform: platformName, osVersion } : null),
      storage: createDiagnosticsStorage(),
      transport: registeredDiagnosticsTransport,
      // The page may not reach object storage itself: report files go through the shell.
      putFile: (request) => shellPutFile(request),
    });
  } catch {
    return inertClient;
  }
}

export const diagnosticsClient: DiagnosticsClient = createPageClient();

export const nativeDiagnostics = createNativeDiagnostics({
  isDesktop,
  call: (name, args) => invokeCommand(name, args),
  warn: (message) => console.warn(message),
});

/** Each step is guarded: a failing one never stops the boot. */
export function installPageDiagnostics(client: DiagnosticsClient = diagnosticsClient): void {
  const steps = [
    () => installDiagnosticsBrowserHooks(client),
    () => connectCommandTrail(pageCommandTrail, client),
    () => installDiagnosticsInterceptor(client.interceptor),
  ];
  for (const step of steps) {
    try {
      step();
    } catch {
      // The page runs without this part of diagnostics.
    }
  }
}
