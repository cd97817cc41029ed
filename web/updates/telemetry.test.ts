import { describe, expect, it, vi } from "vitest";

import { testClient } from "../diagnostics/test-support.ts";
import type { DiagnosticsClient } from "../diagnostics/diagnostics-client.ts";
import type { ErrorEvent } from "../diagnostics/diagnostics-types.ts";
import type { AnalyticsSdk, CrashSdk } from "./outside-sdks.ts";
import { createTelemetry, type TelemetryAccount, type TelemetrySettings } from "./telemetry.ts";

const ADA: TelemetryAccount = { id: "user_ada", email: "ada@example.com", name: "Ada Lovelace", organization: { id: "org_a" } };
const BOB: TelemetryAccount = { id: "user_bob", email: "bob@example.com", name: "Bob Babbage", organization: null };
const KEYS: TelemetrySettings = {
  dsn: "https://public@errors.example.test/7",
  analyticsKey: "phc_test",
  version: "0.13.0",
  crashEnvironment: "staging",
  analyticsHost: "https://t.example.test",
};

function recordingClient() {
  const accounts: (string | null)[] = [];
  const captures: { value: unknown; options: unknown }[] = [];
  const client = {
    setAccount: (id: string | null) => void accounts.push(id),
    captureError: (value: unknown, options?: unknown) => {
      captures.push({ value, options });
      return `event-${captures.length}`;
    },
  } as unknown as DiagnosticsClient;
  return { client, accounts, captures };
}

function fakeSdks() {
  const calls: unknown[][] = [];
  let distinct = "";
  const analytics: AnalyticsSdk = {
    start: (options) => {
      distinct = options.distinctId;
      calls.push(["start", options]);
    },
    distinctId: () => distinct,
    reset: () => {
      distinct = "anonymous";
      calls.push(["reset"]);
    },
    register: (properties) => void calls.push(["register", properties]),
    identify: (id) => {
      distinct = id;
      calls.push(["identify", id]);
    },
    group: (type, key) => void calls.push(["group", type, key]),
    resetGroups: () => void calls.push(["resetGroups"]),
    capture: (event, properties) => void calls.push(["capture", event, properties]),
  };
  const crashCalls: unknown[][] = [];
  const crash: CrashSdk = {
    start: (options) => void crashCalls.push(["start", options]),
    captureException: (error, capture) => void crashCalls.push(["captureException", error, capture]),
    setUser: (id) => void crashCalls.push(["setUser", id]),
    setOrganization: (id) => void crashCalls.push(["setOrganization", id]),
    reactError: (error, info) => void crashCalls.push(["reactError", error, info]),
  };
  return { analytics, calls, crash, crashCalls };
}

const SUPER = { client: "console", app_version: "0.13.0" };

describe("setTelemetryAccount", () => {
  it("with neither key only sets the client's account", async () => {
    const { client, accounts } = recordingClient();
    const loadCrashSdk = vi.fn();
    const loadAnalyticsSdk = vi.fn();
    const telemetry = createTelemetry({ client, settings: { analyticsHost: "https://t.example.test" }, loadCrashSdk, loadAnalyticsSdk });
    telemetry.trackPageView("/projects");
    telemetry.setTelemetryAccount(ADA);
    telemetry.setTelemetryAccount(BOB);
    telemetry.setTelemetryAccount(null);
    await telemetry.settled();
    expect(accounts).toEqual(["user_ada", "user_bob", null]);
    expect(loadCrashSdk).not.toHaveBeenCalled();
    expect(loadAnalyticsSdk).not.toHaveBeenCalled();
  });

  it("starts analytics for A, resets and identifies B on a switch, resets on sign-out; only ids leave", async () => {
    const { client, accounts } = recordingClient();
    const sdks = fakeSdks();
    const telemetry = createTelemetry({
      client,
      settings: KEYS,
      loadCrashSdk: async () => sdks.crash,
      loadAnalyticsSdk: async () => sdks.analytics,
    });
    telemetry.setTelemetryAccount(null);
    telemetry.trackPageView("/projects/[projectId]");
    telemetry.setTelemetryAccount(ADA);
    telemetry.setTelemetryAccount(ADA);
    telemetry.setTelemetryAccount(BOB);
    telemetry.setTelemetryAccount(null);
    telemetry.trackPageView("/projects");
    await telemetry.settled();
    await vi.waitFor(() => expect(sdks.crashCalls).toHaveLength(11));

    expect(accounts).toEqual([null, "user_ada", "user_ada", "user_bob", null]);
    const view = ["capture", "$pageview", { $pathname: "/projects/[projectId]" }];
    expect(sdks.calls).toEqual([
      ["start", { key: "phc_test", host: "https://t.example.test", distinctId: "user_ada", superProperties: SUPER }],
      ["group", "organization", "org_a"],
      view,
      ["group", "organization", "org_a"],
      ["reset"],
      ["register", SUPER],
      ["identify", "user_bob"],
      ["resetGroups"],
      view,
      ["reset"],
      ["register", SUPER],
    ]);
    expect(sdks.crashCalls).toEqual([
      ["start", { dsn: KEYS.dsn, environment: "staging", release: "mirtolex-console@0.13.0" }],
      ["setUser", null],
      ["setOrganization", null],
      ["setUser", "user_ada"],
      ["setOrganization", "org_a"],
      ["setUser", "user_ada"],
      ["setOrganization", "org_a"],
      ["setUser", "user_bob"],
      ["setOrganization", null],
      ["setUser", null],
      ["setOrganization", null],
    ]);
    const sent = JSON.stringify([sdks.calls, sdks.crashCalls]);
    for (const secret of ["ada@example.com", "Ada Lovelace", "bob@example.com", "Bob Babbage"]) expect(sent).not.toContain(secret);
  });

  it("writes one warning for a failing start or send and goes on", async () => {
    const { client, accounts } = recordingClient();
    const warn = vi.fn();
    const telemetry = createTelemetry({
      client,
      settings: { ...KEYS, dsn: undefined },
      loadAnalyticsSdk: () => Promise.reject(new Error("chunk failed")),
      warn,
    });
    telemetry.setTelemetryAccount(ADA);
    telemetry.trackPageView("/projects");
    await telemetry.settled();
    expect(warn.mock.calls).toEqual([["Product analytics could not start."]]);

    const sdks = fakeSdks();
    sdks.analytics.capture = () => {
      throw new Error("blocked");
    };
    const again = createTelemetry({ client, settings: KEYS, loadAnalyticsSdk: async () => sdks.analytics, warn });
    again.setTelemetryAccount(BOB);
    await again.settled();
    again.trackPageView("/projects");
    await again.settled();
    expect(warn.mock.calls.slice(1)).toEqual([["Product analytics could not send a page view."]]);
    expect(accounts).toEqual(["user_ada", "user_bob"]);
  });
});

describe("reporting errors", () => {
  it("reportErrorOnce skips an object seen before and a text equal to the previous one", () => {
    const { client, captures } = recordingClient();
    const telemetry = createTelemetry({ client, settings: { analyticsHost: "" } });
    const failure = new Error("once");
    const results = [failure, failure, "offline", "offline", "timeout", "offline", 7, 7, undefined, undefined, failure].map((value) =>
      telemetry.reportErrorOnce(value, { mechanism: "route_error" }),
    );
    expect(results).toEqual(["event-1", undefined, "event-2", undefined, "event-3", "event-4", "event-5", undefined, "event-6", undefined, undefined]);
    expect(captures.map((capture) => capture.value)).toEqual([failure, "offline", "timeout", "offline", 7, undefined]);
  });

  it("reportError captures any thrown value into the client and the crash SDK with derived options", async () => {
    const { client } = testClient();
    const sdks = fakeSdks();
    const telemetry = createTelemetry({ client, settings: { ...KEYS, analyticsKey: undefined }, loadCrashSdk: async () => sdks.crash });
    const hostile = {
      get message(): string {
        throw new Error("getter");
      },
    };
    const values = [new TypeError("bad"), "text", undefined, Symbol("s"), hostile, Object.create(null), 12n];
    for (const value of values) expect(typeof telemetry.reportError(value)).toBe("string");
    telemetry.reportError(new Error("tagged"), { severity: "warning", mechanism: "rpc", tags: { phase: "upload", count: 2 }, fingerprint: "fp" });
    await vi.waitFor(() => expect(sdks.crashCalls).toHaveLength(values.length + 2));
    expect(sdks.crashCalls[1]).toEqual(["captureException", values[0], { mechanism: "manual", handled: true, level: "error" }]);
    expect(sdks.crashCalls.at(-1)?.[2]).toEqual({
      mechanism: "rpc",
      handled: true,
      level: "warning",
      tags: { phase: "upload", count: "2" },
      fingerprint: ["fp"],
    });
  });

  it("tells analytics of each captured error once an account is tracked", async () => {
    const sdks = fakeSdks();
    let telemetry: ReturnType<typeof createTelemetry> | null = null;
    const { client } = testClient({ beforeSend: (event: ErrorEvent) => telemetry!.beforeSend(event) });
    telemetry = createTelemetry({ client, settings: KEYS, loadAnalyticsSdk: async () => sdks.analytics });
    telemetry.reportError(new Error("before sign-in"));
    telemetry.trackPageView("/projects/[projectId]/runs/[runId]");
    telemetry.setTelemetryAccount(ADA);
    const id = telemetry.reportError(new RangeError("shown"), { severity: "fatal", mechanism: "error_boundary" });
    await telemetry.settled();
    expect(sdks.calls.filter((call) => call[1] === "error_shown")).toEqual([
      [
        "capture",
        "error_shown",
        { error_id: id, error_type: "RangeError", mechanism: "error_boundary", severity: "fatal", handled: true, $pathname: "/projects/[projectId]/runs/[runId]" },
      ],
    ]);
  });

  it.each([
    ["onCaughtError", { mechanism: "error_boundary", severity: "error", handled: true }],
    ["onUncaughtError", { mechanism: "global_handler", severity: "fatal", handled: false }],
  ] as const)("%s goes to the console without a DSN, to the crash SDK's handler with one, then once to the client", async (handler, options) => {
    const error = new Error("render failed");
    const plain = recordingClient();
    const logError = vi.fn();
    const withoutKeys = createTelemetry({ client: plain.client, settings: { analyticsHost: "" }, logError });
    withoutKeys.rootErrorHandlers[handler](error, { componentStack: "\n    at Broken" });
    withoutKeys.rootErrorHandlers[handler](error, {});
    expect(logError.mock.calls).toEqual([[error], [error]]);
    expect(plain.captures).toEqual([{ value: error, options: { ...options, componentStack: "\n    at Broken" } }]);

    const sdks = fakeSdks();
    const keyed = createTelemetry({ client: recordingClient().client, settings: KEYS, loadCrashSdk: async () => sdks.crash, logError });
    keyed.rootErrorHandlers[handler](error, { componentStack: "\n    at Broken" });
    await vi.waitFor(() => expect(sdks.crashCalls.at(-1)).toEqual(["reactError", error, { componentStack: "\n    at Broken" }]));
    expect(logError).toHaveBeenCalledTimes(2);
  });
});
