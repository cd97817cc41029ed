import { describe, expect, it, vi } from "vitest";

import {
  normalizeRegionCode,
  parseEnvironment,
  resolveApiEnvironment,
  type ApiEnvironment,
} from "./api-environment.ts";
import { ApiOriginRouter } from "./api-origin-router.ts";
import { readBuildSettings, type Deployment } from "./build-settings.ts";

const deployment: Deployment = {
  version: "0.13.0",
  apiDomain: "api.example.test",
  webConsoleOrigins: {
    development: "https://console-dev.example.test",
    staging: "https://console-staging.example.test",
    production: "https://console.example.test",
  },
  authClientId: "client_shipped",
  authUrl: "https://auth.example.test",
};

function resolve(env: Record<string, unknown>): { resolved: ApiEnvironment; errors: string[] } {
  const errors: string[] = [];
  const resolved = resolveApiEnvironment(readBuildSettings(env, deployment), deployment, {
    logError: (message) => errors.push(message),
  });
  return { resolved, errors };
}

describe("build environment", () => {
  it.each([
    { value: undefined, environment: "production", us: "https://us.api.example.test", in: "https://in.api.example.test" },
    { value: "", environment: "production", us: "https://us.api.example.test", in: "https://in.api.example.test" },
    { value: "  Staging ", environment: "staging", us: "https://us-staging.api.example.test", in: "https://in-staging.api.example.test" },
    { value: "DEVELOPMENT", environment: "development", us: "https://us-dev.api.example.test", in: "https://in-dev.api.example.test" },
    { value: "production", environment: "production", us: "https://us.api.example.test", in: "https://in.api.example.test" },
  ])("VITE_MIRTOLEX_ENV $value gives $environment", ({ value, environment, us, in: india }) => {
    const { resolved, errors } = resolve(value === undefined ? {} : { VITE_MIRTOLEX_ENV: value });
    expect(resolved.environment).toBe(environment);
    expect(resolved.origins).toEqual({ primary: us, regional: { us, in: india } });
    expect(resolved.webConsoleOrigin).toBe(deployment.webConsoleOrigins[resolved.environment]);
    expect(errors).toEqual([]);
  });

  it("falls back to production with one console error naming an unknown word", () => {
    const { resolved, errors } = resolve({ VITE_MIRTOLEX_ENV: " qa " });
    expect(resolved.environment).toBe("production");
    expect(errors).toEqual(['Ignoring invalid VITE_MIRTOLEX_ENV "qa"; using production.']);
  });

  it("reports an unknown environment through the console by default", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      resolveApiEnvironment(readBuildSettings({ VITE_MIRTOLEX_ENV: "prod" }, deployment), deployment);
      expect(error).toHaveBeenCalledExactlyOnceWith('Ignoring invalid VITE_MIRTOLEX_ENV "prod"; using production.');
    } finally {
      error.mockRestore();
    }
  });

  it.each([
    ["staging", "staging"],
    [" Production\n", "production"],
    ["", "production"],
  ])("parses %j as %s", (value, environment) => {
    expect(parseEnvironment(value)).toBe(environment);
  });

  it.each(["prod", "dev", "staging-2"])("refuses %j, naming the text passed", (value) => {
    expect(() => parseEnvironment(value)).toThrow(`Invalid Mirtolex environment: ${value}.`);
  });

  it.each([
    [" US ", "us"],
    ["eu-west-1", "eu-west-1"],
  ])("normalises region %j to %s", (value, code) => {
    expect(normalizeRegionCode(value)).toBe(code);
  });

  it.each(["", "u s", "us.", "ü"])("refuses region code %j", (value) => {
    expect(() => normalizeRegionCode(value)).toThrow(`Invalid Mirtolex region code: ${value}.`);
  });
});

describe("origin overrides", () => {
  it.each([
    {
      name: "a primary override leaves regional us alone",
      env: { VITE_API_PRIMARY_ORIGIN: " https://primary.local.test " },
      primary: "https://primary.local.test",
      us: "https://us.api.example.test",
      in: "https://in.api.example.test",
    },
    {
      name: "a us override leaves the primary alone",
      env: { VITE_API_US_ORIGIN: "https://us.override.test" },
      primary: "https://us.api.example.test",
      us: "https://us.override.test",
      in: "https://in.api.example.test",
    },
    {
      name: "an in override replaces only in",
      env: { VITE_API_IN_ORIGIN: "https://in.override.test", VITE_MIRTOLEX_ENV: "development" },
      primary: "https://us-dev.api.example.test",
      us: "https://us-dev.api.example.test",
      in: "https://in.override.test",
    },
    {
      name: "blank overrides count as not set",
      env: { VITE_API_PRIMARY_ORIGIN: "   ", VITE_API_US_ORIGIN: "", VITE_API_IN_ORIGIN: "\t" },
      primary: "https://us.api.example.test",
      us: "https://us.api.example.test",
      in: "https://in.api.example.test",
    },
  ])("$name", ({ env, primary, us, in: india }) => {
    expect(resolve(env).resolved.origins).toEqual({ primary, regional: { us, in: india } });
  });
});

describe("sign-in configuration and shipped values", () => {
  it.each([
    { env: {}, authConfig: { clientId: "client_shipped", authUrl: "https://auth.example.test" }, configured: true },
    { env: { VITE_AUTH_CLIENT_ID: " client_x ", VITE_AUTH_URL: "" }, authConfig: { clientId: "client_x" }, configured: true },
    { env: { VITE_AUTH_CLIENT_ID: "  " }, authConfig: { clientId: "", authUrl: "https://auth.example.test" }, configured: false },
  ])("$env gives $authConfig", ({ env, authConfig, configured }) => {
    const { resolved } = resolve(env);
    expect(resolved.authConfig).toEqual(authConfig);
    expect(resolved.signInConfigured).toBe(configured);
  });

  it("takes the version from the deployment and leaves telemetry off without a key", () => {
    const settings = readBuildSettings({}, deployment);
    expect(settings.VITE_APP_VERSION).toBe("0.13.0");
    expect(settings.VITE_SENTRY_DSN).toBeUndefined();
    expect(settings.VITE_POSTHOG_PROJECT_TOKEN).toBeUndefined();
    const keyed = readBuildSettings({}, { ...deployment, crashReportDsn: "https://k@errors.example.test/1" });
    expect(keyed.VITE_SENTRY_DSN).toBe("https://k@errors.example.test/1");
  });
});

describe("ApiOriginRouter", () => {
  const router = (primaryOrigin: string, regionalOrigins: Record<string, string> = {}, insecure = false) =>
    new ApiOriginRouter({ primaryOrigin, regionalOrigins, allowInsecureLocalhost: insecure, localDevHosts: ["devbox"] });

  it("strips one trailing slash from an override and joins paths with one slash", () => {
    const { resolved } = resolve({ VITE_API_US_ORIGIN: "https://us.override.test/" });
    const page = router(resolved.origins.primary, resolved.origins.regional);
    expect(page.regional("us")).toBe("https://us.override.test");
    expect(page.primary()).toBe("https://us.api.example.test");
    expect(page.primary("identity.v1/Get")).toBe("https://us.api.example.test/identity.v1/Get");
    expect(page.primary("/identity.v1/Get")).toBe("https://us.api.example.test/identity.v1/Get");
    expect(page.regional("in", "/x")).toBe("https://in.api.example.test/x");
  });

  it.each([
    ["https://api.test/base/", "https://api.test/base"],
    ["https://API.test:443", "https://api.test"],
    ["https://api.test:8443/", "https://api.test:8443"],
  ])("normalises %s to %s", (origin, normalised) => {
    expect(router(origin).primary()).toBe(normalised);
  });

  it.each([
    { origin: "http://us.override.test", insecure: false },
    { origin: "http://localhost:8080", insecure: false },
    { origin: "http://127.0.0.1:8080", insecure: false },
    { origin: "http://devbox", insecure: false },
    { origin: "http://elsewhere.test", insecure: true },
    { origin: "ftp://localhost", insecure: false },
  ])("refuses $origin (insecure hosts allowed: $insecure)", ({ origin, insecure }) => {
    expect(() => router(origin, {}, insecure)).toThrow(
      "Mirtolex API origins must use HTTPS outside local development.",
    );
    expect(() => router("https://ok.test", { us: origin }, insecure)).toThrow("must use HTTPS");
  });

  it.each(["http://localhost:8080", "http://127.0.0.1:1", "http://devbox"])(
    "lets %s through when insecure local hosts are allowed",
    (origin) => {
      expect(router(origin, {}, true).primary()).toBe(origin);
    },
  );

  it("fails on an origin that is not a URL", () => {
    expect(() => router("us.api.example.test")).toThrow(TypeError);
  });

  it.each(["US", " us", "eu", "toString", "__proto__"])("answers unknown region %j with the known list", (code) => {
    const page = router("https://p.test", { us: "https://us.test", in: "https://in.test" });
    expect(() => page.regional(code)).toThrow(`Unknown Mirtolex region "${code}". Known regions: us, in.`);
  });
});
