// The records the diagnostics client keeps and produces.

import type { StackFrame } from "./stack-frames.ts";

export type Severity = "warning" | "error" | "fatal";
export type BreadcrumbLevel = "info" | "warning" | "error";
export type Mechanism =
  | "manual"
  | "onerror"
  | "unhandledrejection"
  | "rpc"
  | "native_panic"
  | "error_boundary"
  | "global_handler"
  | "route_error";

export interface Breadcrumb {
  time: string;
  category: string;
  level: BreadcrumbLevel;
  message: string;
  data: Record<string, string>;
}

export interface LogLine {
  time: string;
  level: string;
  message: string;
  source: string;
}

export interface DiagnosticsContext {
  projectId?: string;
  runId?: string;
  route?: string;
  online?: boolean;
}

export interface ErrorEvent {
  eventId: string;
  occurredAt: string;
  severity: Severity;
  type: string;
  message: string;
  frames: StackFrame[];
  rawStack: string;
  mechanism: Mechanism;
  handled: boolean;
  componentStack: string;
  context: DiagnosticsContext;
  breadcrumbs: Breadcrumb[];
  traceIds: string[];
  tags: Record<string, string>;
  fingerprint: string;
}

export interface CaptureOptions {
  severity?: Severity;
  mechanism?: Mechanism;
  handled?: boolean;
  fingerprint?: string;
  traceIds?: readonly string[];
  tags?: Record<string, unknown>;
  componentStack?: string;
}

export interface BreadcrumbInput {
  category: string;
  level?: BreadcrumbLevel;
  message: string;
  data?: Record<string, unknown>;
}

export type DiagnosticsApp = "desktop" | "web" | "mobile";
export type DiagnosticsEnvironment = "production" | "staging" | "development";

export interface DeviceFacts {
  platform?: string;
  osVersion?: string;
  deviceModel?: string;
  browser?: string;
  locale?: string;
  timeZone?: string;
  viewport?: string;
}

/** The facts about the client that travel with each queued event. */
export interface ClientFactsSnapshot {
  app: DiagnosticsApp;
  release: string;
  environment: DiagnosticsEnvironment;
  platform: string;
  osVersion: string;
  deviceModel: string;
  browser: string;
  locale: string;
  timeZone: string;
  viewport: string;
  sessionId: string;
}

export interface QueuedErrorEntry {
  account: string | null;
  key: string;
  queuedAt: number;
  info: ClientFactsSnapshot;
  event: ErrorEvent;
}

/** Where captured events go: the persisted queue and its delivery. */
export interface DiagnosticsDelivery {
  enqueue(entry: QueuedErrorEntry): void;
  schedule(delayMs: number): void;
  setAccount(account: string | null): void;
  flush(timeoutMs?: number): Promise<void>;
  close(): void;
}
