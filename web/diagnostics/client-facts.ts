import { ClientLimits } from "./diagnostics-limits.ts";
import type {
  ClientFactsSnapshot,
  DeviceFacts,
  DiagnosticsApp,
  DiagnosticsEnvironment,
} from "./diagnostics-types.ts";
import { clipText } from "./text-helpers.ts";

export interface ClientFactsSource {
  app: DiagnosticsApp;
  release: string;
  environment: DiagnosticsEnvironment;
  device?: () => DeviceFacts;
  sessionId: string;
}

function resolvedDateFormat(): { locale: string; timeZone: string } {
  try {
    const options = new Intl.DateTimeFormat().resolvedOptions();
    return { locale: options.locale ?? "", timeZone: options.timeZone ?? "" };
  } catch {
    return { locale: "", timeZone: "" };
  }
}

function deviceFacts(source: ClientFactsSource): DeviceFacts {
  try {
    const facts = source.device?.();
    if (facts && typeof facts === "object") return facts;
  } catch {
    // A failing device probe leaves only the platform.
  }
  return { platform: source.app === "web" ? "web" : "linux" };
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The facts snapshot taken at each capture. */
export function clientFactsSnapshot(source: ClientFactsSource): ClientFactsSnapshot {
  const device = deviceFacts(source);
  const fallback = !text(device.locale) || !text(device.timeZone) ? resolvedDateFormat() : null;
  return {
    app: source.app,
    release: clipText(source.release, ClientLimits.releaseChars),
    environment: source.environment,
    platform: text(device.platform),
    osVersion: text(device.osVersion),
    deviceModel: text(device.deviceModel),
    browser: text(device.browser),
    locale: text(device.locale) || (fallback?.locale ?? ""),
    timeZone: text(device.timeZone) || (fallback?.timeZone ?? ""),
    viewport: text(device.viewport),
    sessionId: source.sessionId,
  };
}
