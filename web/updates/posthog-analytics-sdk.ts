// The analytics SDK adapter; loaded on demand, only into a build with a project key. The build
// without extensions never loads a script from elsewhere, which the page's policy would refuse.

import posthog from "posthog-js/dist/module.slim.no-external";

import type { AnalyticsSdk } from "./outside-sdks.ts";

export const posthogAnalyticsSdk: AnalyticsSdk = {
  start({ key, host, distinctId, superProperties }) {
    posthog.init(key, {
      api_host: host,
      persistence: "memory",
      bootstrap: { distinctID: distinctId, isIdentifiedID: true },
      person_profiles: "identified_only",
      autocapture: false,
      capture_pageview: false,
      capture_pageleave: false,
      capture_exceptions: false,
      capture_performance: false,
      capture_dead_clicks: false,
      enable_heatmaps: false,
      disable_session_recording: true,
      disable_surveys: true,
      disable_external_dependency_loading: true,
      advanced_disable_flags: true,
    });
    posthog.register({ ...superProperties });
  },
  distinctId: () => posthog.get_distinct_id(),
  reset: () => posthog.reset(),
  register: (properties) => posthog.register({ ...properties }),
  identify: (id) => posthog.identify(id),
  group: (type, key) => posthog.group(type, key),
  resetGroups: () => posthog.resetGroups(),
  capture: (event, properties) => void posthog.capture(event, { ...properties }),
};
