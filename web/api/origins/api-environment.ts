import type { AuthConfig } from "../session/auth-session.ts";
import type { BuildSettings, Deployment } from "./build-settings.ts";

export type Environment = "development" | "staging" | "production";

/** Region codes the page knows, primary first. */
export const KNOWN_REGIONS: readonly string[] = Object.freeze(["us", "in"]);
export const PRIMARY_REGION = "us";

const HOST_LABEL_SUFFIX: Readonly<Record<Environment, string>> = {
  development: "-dev",
  staging: "-staging",
  production: "",
};

const REGION_CODE_PATTERN = /^[a-z0-9-]+$/;

export function parseEnvironment(value: string): Environment {
  const text = value.trim().toLowerCase();
  if (text === "") return "production";
  if (text === "development" || text === "staging" || text === "production") return text;
  throw new Error(`Invalid Mirtolex environment: ${value}.`);
}

export function normalizeRegionCode(value: string): string {
  const code = value.trim().toLowerCase();
  if (!REGION_CODE_PATTERN.test(code)) throw new Error(`Invalid Mirtolex region code: ${value}.`);
  return code;
}

export function regionHostLabel(region: string, environment: Environment): string {
  return normalizeRegionCode(region) + HOST_LABEL_SUFFIX[environment];
}

export function regionApiOrigin(region: string, environment: Environment, apiDomain: string): string {
  return `https://${regionHostLabel(region, environment)}.${apiDomain}`;
}

/** The web-console origin with the path appended unchanged. */
export function joinWebConsoleUrl(origin: string, path: string): string {
  return origin + path;
}

export interface ApiOrigins {
  readonly primary: string;
  readonly regional: Readonly<Record<string, string>>;
}

export interface ApiEnvironment {
  readonly environment: Environment;
  readonly origins: ApiOrigins;
  readonly webConsoleOrigin: string;
  readonly authConfig: AuthConfig;
  /** Sign-in works only with a client id. */
  readonly signInConfigured: boolean;
}

const REGION_OVERRIDE_KEYS: Readonly<Record<string, keyof BuildSettings>> = {
  us: "VITE_API_US_ORIGIN",
  in: "VITE_API_IN_ORIGIN",
};

export interface ResolveOptions {
  /** Where the page's console error goes when the environment key is invalid. */
  readonly logError?: (message: string) => void;
}

/** Turns the build settings into the build's environment, origins and sign-in configuration. */
export function resolveApiEnvironment(
  settings: BuildSettings,
  deployment: Deployment,
  options: ResolveOptions = {},
): ApiEnvironment {
  const environment = environmentAtLoad(settings.VITE_MIRTOLEX_ENV ?? "", options.logError);

  const builtIn: Record<string, string> = {};
  for (const region of KNOWN_REGIONS) {
    builtIn[region] = regionApiOrigin(region, environment, deployment.apiDomain);
  }
  const primaryBuiltIn = builtIn[PRIMARY_REGION];
  if (primaryBuiltIn === undefined) {
    throw new Error(`The primary region ${PRIMARY_REGION} is missing from KNOWN_REGIONS.`);
  }

  const regional: Record<string, string> = {};
  for (const region of KNOWN_REGIONS) {
    const overrideKey = REGION_OVERRIDE_KEYS[region];
    regional[region] = (overrideKey && settings[overrideKey]) || (builtIn[region] as string);
  }

  const clientId = settings.VITE_AUTH_CLIENT_ID ?? "";
  const authConfig: AuthConfig =
    settings.VITE_AUTH_URL === undefined ? { clientId } : { clientId, authUrl: settings.VITE_AUTH_URL };

  return Object.freeze({
    environment,
    origins: Object.freeze({
      primary: settings.VITE_API_PRIMARY_ORIGIN ?? primaryBuiltIn,
      regional: Object.freeze(regional),
    }),
    webConsoleOrigin: deployment.webConsoleOrigins[environment],
    authConfig: Object.freeze(authConfig),
    signInConfigured: clientId !== "",
  });
}

function environmentAtLoad(value: string, logError = (message: string) => console.error(message)) {
  try {
    return parseEnvironment(value);
  } catch {
    logError(`Ignoring invalid VITE_MIRTOLEX_ENV "${value.trim()}"; using production.`);
    return "production";
  }
}
