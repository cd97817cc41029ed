/** Deployment values shared with the native build (config/deployment.json). */
export interface Deployment {
  readonly version: string;
  readonly apiDomain: string;
  readonly webConsoleOrigins: Readonly<Record<"development" | "staging" | "production", string>>;
  readonly authClientId: string;
  readonly authUrl: string;
  readonly analyticsProjectToken?: string;
  readonly crashReportDsn?: string;
}

export const BUILD_SETTING_KEYS = [
  "VITE_MIRTOLEX_ENV",
  "VITE_API_PRIMARY_ORIGIN",
  "VITE_API_US_ORIGIN",
  "VITE_API_IN_ORIGIN",
  "VITE_APP_VERSION",
  "VITE_AUTH_CLIENT_ID",
  "VITE_AUTH_URL",
  "VITE_POSTHOG_PROJECT_TOKEN",
  "VITE_SENTRY_DSN",
] as const;

export type BuildSettingKey = (typeof BUILD_SETTING_KEYS)[number];

/** The page's build-time keys, trimmed; a key that is empty or not set is absent. */
export type BuildSettings = Readonly<Partial<Record<BuildSettingKey, string>>>;

/** What the shipped build carries for a key the build environment does not define at all. */
function shippedDefaults(deployment: Deployment): Partial<Record<BuildSettingKey, string>> {
  return {
    VITE_MIRTOLEX_ENV: "production",
    VITE_APP_VERSION: deployment.version,
    VITE_AUTH_CLIENT_ID: deployment.authClientId,
    VITE_AUTH_URL: deployment.authUrl,
    VITE_POSTHOG_PROJECT_TOKEN: deployment.analyticsProjectToken,
    VITE_SENTRY_DSN: deployment.crashReportDsn,
  };
}

/**
 * Reads the build settings from Vite's env. A key the build defines, even as an empty text,
 * replaces the shipped value, so `VITE_AUTH_CLIENT_ID=` builds a page without sign-in.
 */
export function readBuildSettings(
  env: Readonly<Record<string, unknown>>,
  deployment: Deployment,
): BuildSettings {
  const defaults = shippedDefaults(deployment);
  const settings: Partial<Record<BuildSettingKey, string>> = {};
  for (const key of BUILD_SETTING_KEYS) {
    const raw = key in env ? env[key] : defaults[key];
    const value = typeof raw === "string" ? raw.trim() : "";
    if (value !== "") settings[key] = value;
  }
  return Object.freeze(settings);
}
