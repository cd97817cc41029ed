// The page's telemetry over one diagnostics client: errors reported to it (and to the crash SDK
// when a DSN is built in), the signed-in account, page views and product analytics. Only the
// account id and the organisation id ever reach an outside SDK.

import type { DiagnosticsClient } from "../diagnostics/diagnostics-client.ts";
import type { CaptureOptions, ErrorEvent } from "../diagnostics/diagnostics-types.ts";
import type { AnalyticsSdk, CrashCapture, CrashSdk, ReactErrorInfo, SdkLoader } from "./outside-sdks.ts";

export const ANALYTICS_START_FAILED = "Product analytics could not start.";
export const PAGE_VIEW_FAILED = "Product analytics could not send a page view.";

export interface TelemetrySettings {
  readonly dsn?: string | undefined;
  readonly analyticsKey?: string | undefined;
  /** The product version. */
  readonly version?: string | undefined;
  /** The environment name given to the crash SDK. */
  readonly crashEnvironment?: string | undefined;
  readonly analyticsHost: string;
}

export interface TelemetryAccount {
  readonly id: string;
  readonly email: string;
  readonly name: string;
  readonly organization?: { readonly id: string } | null | undefined;
}

export interface TelemetryEnvironment {
  readonly client: DiagnosticsClient;
  readonly settings: TelemetrySettings;
  readonly loadCrashSdk?: SdkLoader<CrashSdk> | null | undefined;
  readonly loadAnalyticsSdk?: SdkLoader<AnalyticsSdk> | null | undefined;
  readonly warn?: (message: string) => void;
  readonly logError?: (...values: unknown[]) => void;
}

export interface RootErrorInfo {
  readonly componentStack?: string | undefined;
}

export type RootErrorCallback = (error: unknown, info: RootErrorInfo) => void;

export interface Telemetry {
  /** Starts the crash SDK when a DSN is built in; rejects when it cannot start. */
  startCrashReporting(): Promise<void>;
  reportError(value: unknown, options?: CaptureOptions): string;
  reportErrorOnce(value: unknown, options?: CaptureOptions): string | undefined;
  setTelemetryAccount(account: TelemetryAccount | null): void;
  trackPageView(pattern: string): void;
  /** The diagnostics client's `beforeSend`: tells analytics an error was shown. */
  beforeSend(event: ErrorEvent): ErrorEvent;
  readonly rootErrorHandlers: { readonly onCaughtError: RootErrorCallback; readonly onUncaughtError: RootErrorCallback };
  /** Resolves once every analytics call asked for so far has run. */
  settled(): Promise<void>;
}

export function releaseText(version: string | undefined): string {
  return `mirtolex-console@${version ?? "dev"}`;
}

function textTags(tags: CaptureOptions["tags"]): Record<string, string> | undefined {
  if (!tags) return undefined;
  return Object.fromEntries(Object.entries(tags).map(([key, value]) => [key, String(value)]));
}

export function crashCapture(options: CaptureOptions = {}): CrashCapture {
  const tags = textTags(options.tags);
  return {
    mechanism: options.mechanism ?? "manual",
    handled: true,
    level: options.severity ?? "error",
    ...(tags ? { tags } : {}),
    ...(options.fingerprint ? { fingerprint: [options.fingerprint] } : {}),
  };
}

export function createTelemetry(environment: TelemetryEnvironment): Telemetry {
  const { client, settings } = environment;
  const warn = environment.warn ?? ((message: string) => console.warn(message));
  const logError = environment.logError ?? ((...values: unknown[]) => console.error(...values));
  const crashLoader = settings.dsn ? environment.loadCrashSdk : null;
  const analyticsLoader = settings.analyticsKey ? environment.loadAnalyticsSdk : null;
  const configured = Boolean(settings.dsn || settings.analyticsKey);
  const superProperties = { client: "console", app_version: settings.version ?? "" };

  let crash: Promise<CrashSdk> | null = null;
  const crashSdk = (): Promise<CrashSdk> => {
    if (!crashLoader || !settings.dsn) return Promise.reject(new Error("no crash reporting"));
    const dsn = settings.dsn;
    crash ??= crashLoader().then((sdk) => {
      sdk.start({
        dsn,
        environment: settings.crashEnvironment,
        release: settings.version ? releaseText(settings.version) : undefined,
      });
      return sdk;
    });
    return crash;
  };
  const withCrash = (use: (sdk: CrashSdk) => void, failed: () => void = () => undefined) => {
    if (!crashLoader) return;
    crashSdk().then(use).catch(failed);
  };

  // Analytics calls run one after another, in the order the page asked for them.
  let analytics: AnalyticsSdk | null = null;
  let chain: Promise<void> = Promise.resolve();
  let trackedAccount: string | null = null;
  let lastPath: string | null = null;
  const queue = (step: () => void | Promise<void>, failure?: string) => {
    chain = chain.then(step).catch(() => {
      if (failure) warn(failure);
    });
  };
  const withAnalytics = (use: (sdk: AnalyticsSdk) => void, failure?: string) =>
    queue(() => {
      if (analytics) use(analytics);
    }, failure);

  const reportError = (value: unknown, options: CaptureOptions = {}): string => {
    const eventId = client.captureError(value, options);
    withCrash((sdk) => sdk.captureException(value, crashCapture(options)));
    return eventId;
  };

  const reportedObjects = new WeakSet<object>();
  let lastValue: { readonly value: unknown } | null = null;
  const reportErrorOnce = (value: unknown, options: CaptureOptions = {}): string | undefined => {
    if ((typeof value === "object" && value !== null) || typeof value === "function") {
      if (reportedObjects.has(value)) return undefined;
      reportedObjects.add(value);
    } else {
      if (lastValue && Object.is(lastValue.value, value)) return undefined;
      lastValue = { value };
    }
    return client.captureError(value, options);
  };

  const sendPageView = (sdk: AnalyticsSdk, path: string) => sdk.capture("$pageview", { $pathname: path });

  const setTelemetryAccount = (account: TelemetryAccount | null) => {
    const id = account?.id ?? null;
    const organization = account?.organization?.id ?? null;
    client.setAccount(id);
    if (!configured) return;
    withCrash((sdk) => {
      sdk.setUser(id);
      sdk.setOrganization(organization);
    });
    if (!analyticsLoader || !settings.analyticsKey) return;
    const key = settings.analyticsKey;
    const changed = trackedAccount !== id;
    trackedAccount = id;
    const path = lastPath;
    queue(async () => {
      if (id === null) {
        if (!analytics) return;
        analytics.reset();
        analytics.register(superProperties);
        return;
      }
      if (!analytics) {
        const sdk = await analyticsLoader();
        sdk.start({ key, host: settings.analyticsHost, distinctId: id, superProperties });
        analytics = sdk;
      } else if (analytics.distinctId() !== id) {
        analytics.reset();
        analytics.register(superProperties);
        analytics.identify(id);
      }
      if (organization) analytics.group("organization", organization);
      else analytics.resetGroups();
      if (changed && path !== null) sendPageView(analytics, path);
    }, ANALYTICS_START_FAILED);
  };

  const trackPageView = (pattern: string) => {
    lastPath = pattern;
    if (trackedAccount !== null) withAnalytics((sdk) => sendPageView(sdk, pattern), PAGE_VIEW_FAILED);
  };

  const beforeSend = (event: ErrorEvent): ErrorEvent => {
    try {
      if (trackedAccount === null) return event;
      const properties: Record<string, unknown> = {
        error_id: event.eventId,
        error_type: event.type,
        mechanism: event.mechanism,
        severity: event.severity,
        handled: event.handled,
        ...(lastPath !== null ? { $pathname: lastPath } : {}),
      };
      withAnalytics((sdk) => sdk.capture("error_shown", properties));
    } catch {
      // The analytics copy is optional; the event goes on unchanged.
    }
    return event;
  };

  const rootHandler =
    (options: Pick<CaptureOptions, "mechanism" | "severity" | "handled">): RootErrorCallback =>
    (error, info) => {
      const componentStack = typeof info?.componentStack === "string" ? info.componentStack : undefined;
      if (crashLoader) {
        const reactInfo: ReactErrorInfo = componentStack ? { componentStack } : {};
        withCrash(
          (sdk) => sdk.reactError(error, reactInfo),
          () => logError(error),
        );
      } else {
        logError(error);
      }
      reportErrorOnce(error, { ...options, ...(componentStack ? { componentStack } : {}) });
    };

  return {
    startCrashReporting: async () => {
      if (crashLoader) await crashSdk();
    },
    reportError,
    reportErrorOnce,
    setTelemetryAccount,
    trackPageView,
    beforeSend,
    rootErrorHandlers: {
      onCaughtError: rootHandler({ mechanism: "error_boundary", severity: "error", handled: true }),
      onUncaughtError: rootHandler({ mechanism: "global_handler", severity: "fatal", handled: false }),
    },
    settled: async () => {
      let seen: Promise<void>;
      do {
        seen = chain;
        await seen;
      } while (seen !== chain);
    },
  };
}
