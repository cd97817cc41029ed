// What the telemetry needs of the two outside SDKs; the adapters that load them are imported on
// demand, and only into a build that carries their key.

import type { Mechanism, Severity } from "../diagnostics/diagnostics-types.ts";

export interface CrashStartOptions {
  readonly dsn: string;
  readonly environment?: string | undefined;
  readonly release?: string | undefined;
}

export interface CrashCapture {
  readonly mechanism: Mechanism;
  readonly handled: boolean;
  readonly level: Severity;
  readonly tags?: Readonly<Record<string, string>> | undefined;
  readonly fingerprint?: readonly string[] | undefined;
}

export type ReactErrorInfo = { readonly componentStack?: string | undefined };

export interface CrashSdk {
  start(options: CrashStartOptions): void;
  captureException(error: unknown, capture: CrashCapture): void;
  setUser(id: string | null): void;
  setOrganization(id: string | null): void;
  /** Sends an error React caught or left uncaught, and writes it to the console. */
  reactError(error: unknown, info: ReactErrorInfo): void;
}

export interface AnalyticsStartOptions {
  readonly key: string;
  readonly host: string;
  readonly distinctId: string;
  readonly superProperties: Readonly<Record<string, string>>;
}

export interface AnalyticsSdk {
  start(options: AnalyticsStartOptions): void;
  distinctId(): string;
  reset(): void;
  register(properties: Readonly<Record<string, string>>): void;
  identify(id: string): void;
  group(type: string, key: string): void;
  resetGroups(): void;
  capture(event: string, properties: Readonly<Record<string, unknown>>): void;
}

export type SdkLoader<T> = () => Promise<T>;
