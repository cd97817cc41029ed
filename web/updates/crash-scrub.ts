// The crash SDK's two hooks: every text it would send passes the diagnostics scrubber, and only
// plain values survive in breadcrumb data.

import { scrubText } from "../diagnostics/secret-scrubber.ts";

export interface CrashBreadcrumb {
  message?: string | undefined;
  data?: Record<string, unknown> | undefined;
}

export interface CrashEvent {
  message?: string | undefined;
  exception?: { values?: { value?: string | undefined }[] | undefined } | undefined;
  breadcrumbs?: CrashBreadcrumb[] | undefined;
  extra?: unknown;
}

/** Texts are scrubbed, numbers and booleans kept, every other value dropped. */
export function scrubCrashBreadcrumb<B extends CrashBreadcrumb>(breadcrumb: B): B {
  const clean: B = { ...breadcrumb };
  if (typeof clean.message === "string") clean.message = scrubText(clean.message);
  if (breadcrumb.data && typeof breadcrumb.data === "object") {
    const data: Record<string, unknown> = {};
    for (const [key, value] of Object.entries(breadcrumb.data)) {
      if (typeof value === "string") data[key] = scrubText(value);
      else if (typeof value === "number" || typeof value === "boolean") data[key] = value;
    }
    clean.data = data;
  }
  return clean;
}

export function scrubCrashEvent<E extends CrashEvent>(event: E): E {
  if (typeof event.message === "string") event.message = scrubText(event.message);
  for (const exception of event.exception?.values ?? []) {
    if (typeof exception.value === "string") exception.value = scrubText(exception.value);
  }
  if (Array.isArray(event.breadcrumbs)) event.breadcrumbs = event.breadcrumbs.map((crumb) => scrubCrashBreadcrumb(crumb));
  delete event.extra;
  return event;
}
