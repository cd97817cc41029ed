// The page's forms of client facts, context and events turned into diagnostics messages.
// Queued entries come back from storage, so every field is read defensively.

import { create } from "@bufbuild/protobuf";

import {
  type Breadcrumb as BreadcrumbMessage,
  BreadcrumbSchema,
  ClientApp,
  type ClientContext,
  ClientContextSchema,
  type ClientError,
  ClientErrorSchema,
  type ClientInfo,
  ClientInfoSchema,
  type LogLine as LogLineMessage,
  LogLineSchema,
  Severity,
  StackFrameSchema,
} from "../api/gen/mirtolex/diagnostics/v1/diagnostics_pb.ts";
import type { ClientFactsSnapshot, DiagnosticsContext } from "./diagnostics-types.ts";

const APPS: Record<string, ClientApp> = {
  web: ClientApp.WEB,
  desktop: ClientApp.DESKTOP,
  mobile: ClientApp.MOBILE,
};

const SEVERITIES: Record<string, Severity> = {
  warning: Severity.WARNING,
  error: Severity.ERROR,
  fatal: Severity.FATAL,
};

const INT32_MAX = 2_147_483_647;

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function int32(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return 0;
  return Math.max(-INT32_MAX - 1, Math.min(INT32_MAX, Math.trunc(value)));
}

function list(value: unknown): readonly unknown[] {
  return Array.isArray(value) ? value : [];
}

function record(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
}

function stringMap(value: unknown): Record<string, string> {
  const map: Record<string, string> = {};
  for (const [key, item] of Object.entries(record(value))) if (typeof item === "string") map[key] = item;
  return map;
}

export function clientInfoMessage(snapshot: ClientFactsSnapshot, installationId: string): ClientInfo {
  const facts = record(snapshot);
  return create(ClientInfoSchema, {
    app: APPS[text(facts.app)] ?? ClientApp.UNSPECIFIED,
    release: text(facts.release),
    environment: text(facts.environment),
    platform: text(facts.platform),
    osVersion: text(facts.osVersion),
    deviceModel: text(facts.deviceModel),
    browser: text(facts.browser),
    locale: text(facts.locale),
    timeZone: text(facts.timeZone),
    viewport: text(facts.viewport),
    installationId,
    sessionId: text(facts.sessionId),
  });
}

export function clientContextMessage(context: DiagnosticsContext): ClientContext {
  const given = record(context);
  return create(ClientContextSchema, {
    projectId: text(given.projectId),
    runId: text(given.runId),
    route: text(given.route),
    ...(typeof given.online === "boolean" ? { online: given.online } : {}),
  });
}

export function breadcrumbMessage(value: unknown): BreadcrumbMessage {
  const crumb = record(value);
  return create(BreadcrumbSchema, {
    time: text(crumb.time),
    category: text(crumb.category),
    level: text(crumb.level),
    message: text(crumb.message),
    data: stringMap(crumb.data),
  });
}

export function logLineMessage(value: unknown): LogLineMessage {
  const line = record(value);
  return create(LogLineSchema, {
    time: text(line.time),
    level: text(line.level),
    message: text(line.message),
    source: text(line.source),
  });
}

export function clientErrorMessage(value: unknown): ClientError {
  const event = record(value);
  return create(ClientErrorSchema, {
    eventId: text(event.eventId),
    occurredAt: text(event.occurredAt),
    severity: SEVERITIES[text(event.severity)] ?? Severity.UNSPECIFIED,
    type: text(event.type),
    message: text(event.message),
    frames: list(event.frames).map((item) => {
      const frame = record(item);
      return create(StackFrameSchema, {
        function: text(frame.function),
        file: text(frame.file),
        line: int32(frame.line),
        column: int32(frame.column),
        inApp: frame.inApp === true,
      });
    }),
    rawStack: text(event.rawStack),
    mechanism: text(event.mechanism),
    handled: event.handled === true,
    componentStack: text(event.componentStack),
    context: clientContextMessage(record(event.context)),
    breadcrumbs: list(event.breadcrumbs).map(breadcrumbMessage),
    traceIds: list(event.traceIds).filter((id): id is string => typeof id === "string"),
    tags: stringMap(event.tags),
    fingerprint: text(event.fingerprint),
  });
}
