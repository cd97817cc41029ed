// The crash SDK adapter; loaded on demand, only into a build with a DSN.

import { breadcrumbsIntegration, captureException, init, setTag, setUser } from "@sentry/browser";
import { reactErrorHandler } from "@sentry/react";

import type { CrashSdk } from "./outside-sdks.ts";
import { scrubCrashBreadcrumb, scrubCrashEvent } from "./crash-scrub.ts";

const ORGANIZATION_TAG = "organization_id";

const handleReactError = reactErrorHandler((error) => console.error(error));

export const sentryCrashSdk: CrashSdk = {
  start({ dsn, environment, release }) {
    init({
      dsn,
      ...(environment ? { environment } : {}),
      ...(release ? { release } : {}),
      // No personal data of the SDK's own collecting: the user is only ever the account id.
      dataCollection: { userInfo: false, cookies: false, httpHeaders: false, urlQueryParams: false, httpBodies: [] },
      integrations: [breadcrumbsIntegration({ dom: false })],
      beforeSend: (event) => scrubCrashEvent(event),
      beforeBreadcrumb: (breadcrumb) => scrubCrashBreadcrumb(breadcrumb),
    });
  },
  captureException(error, { mechanism, handled, level, tags, fingerprint }) {
    captureException(error, {
      mechanism: { type: mechanism, handled },
      captureContext: { level, ...(tags ? { tags } : {}), ...(fingerprint ? { fingerprint: [...fingerprint] } : {}) },
    });
  },
  setUser(id) {
    setUser(id === null ? null : { id });
  },
  setOrganization(id) {
    setTag(ORGANIZATION_TAG, id ?? undefined);
  },
  reactError(error, info) {
    handleReactError(error, { componentStack: info.componentStack ?? "" });
  },
};
