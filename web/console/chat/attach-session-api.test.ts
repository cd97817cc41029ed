import { describe, expect, it } from "vitest";

import { AcpAttachSessionError } from "./attach-errors.ts";
import { createAttachSessionApi, validateAttachResponse } from "./attach-session-api.ts";

const binding = {
  runId: "run_1",
  attachSessionId: "as_1",
  runtimeId: "rt_1",
  threadId: "th_1",
  assignmentGeneration: "42",
  attachRoute: "ATTACH_ROUTE_ACP",
};
const minted = { attachUrl: "wss://us.box.example/acp", jwt: "token-1", binding, attachRoute: "ATTACH_ROUTE_ACP", subprotocol: "acp.v1.ndjson" };

function failureOf(run: () => unknown): { code: string; message: string } | undefined {
  try {
    run();
  } catch (error) {
    if (error instanceof AcpAttachSessionError) return { code: error.code, message: error.message };
    throw error;
  }
  return undefined;
}

function jsonResponse(status: number, body: string) {
  return new Response(body, { status, headers: { "content-type": "application/json" } });
}

describe("response validation", () => {
  it("reads the nested binding, generations given as text, and optional fields", () => {
    expect(validateAttachResponse({ ...minted, expiresAt: "2030-01-01T00:00:00Z" }, "run_1")).toEqual({
      attachUrl: "wss://us.box.example/acp",
      jwt: "token-1",
      runId: "run_1",
      attachSessionId: "as_1",
      runtimeSessionId: "",
      runtimeId: "rt_1",
      threadId: "th_1",
      assignmentGeneration: 42,
      nativeSessionId: "",
      expiresAt: "2030-01-01T00:00:00Z",
    });
  });

  it("prefers the response over its binding and camelCase over snake_case", () => {
    const credential = validateAttachResponse(
      { ...minted, run_id: "run_1", thread_id: "th_top", threadId: "", binding: { ...binding, threadId: "th_nested", native_session_id: "s-9" } },
      "run_1",
    );
    expect(credential.threadId).toBe("th_top");
    expect(credential.nativeSessionId).toBe("s-9");
  });

  const missing = { code: "invalid_response", message: "The ACP attach session response is missing its secure runtime binding." };
  const otherRun = { code: "binding_mismatch", message: "The ACP attach session was minted for a different run." };
  const durable = { code: "binding_mismatch", message: "The refreshed ACP attach session changed its durable binding." };
  const route = { code: "binding_mismatch", message: "The attach session is not bound to the ACP route." };
  const subprotocol = { code: "binding_mismatch", message: "The ACP attach session negotiated an unexpected subprotocol." };
  it.each([
    ["not an object", [minted], missing],
    ["no token", { ...minted, jwt: "" }, missing],
    ["generation 0", { ...minted, binding: { ...binding, assignmentGeneration: 0 } }, missing],
    ["generation -1 as text", { ...minted, binding: { ...binding, assignmentGeneration: "-1" } }, missing],
    ["generation beyond safe integers", { ...minted, binding: { ...binding, assignmentGeneration: "9007199254740993" } }, missing],
    ["no runtime id", { ...minted, binding: { ...binding, runtimeId: "" } }, missing],
    ["another run", { ...minted, binding: { ...binding, runId: "run_2" } }, otherRun],
    ["terminal route", { ...minted, attachRoute: "ATTACH_ROUTE_HUMAN_TERMINAL" }, route],
    ["no route at all", { ...minted, attachRoute: undefined, binding: { ...binding, attachRoute: undefined } }, route],
    ["the terminal subprotocol", { ...minted, subprotocol: "mzx.terminal.v1" }, subprotocol],
  ])("refuses %s", (_, response, expected) => {
    expect(failureOf(() => validateAttachResponse(response, "run_1"))).toEqual(expected);
  });

  it.each([[1], ["acp"], ["ATTACH_ROUTE_ACP"]])("accepts the route %j", (value) => {
    expect(failureOf(() => validateAttachResponse({ ...minted, attachRoute: value }, "run_1"))).toBeUndefined();
  });

  it("checks the run before the renewed attach session", () => {
    expect(failureOf(() => validateAttachResponse({ ...minted, binding: { ...binding, runId: "run_2" } }, "run_1", "as_0"))).toEqual(otherRun);
    expect(failureOf(() => validateAttachResponse(minted, "run_1", "as_0"))).toEqual(durable);
  });
});

describe("minting requests", () => {
  it("posts the Connect JSON form to the run's origin", async () => {
    const requests: { url: string; init: RequestInit }[] = [];
    const api = createAttachSessionApi({
      baseUrl: " https://us.api.example/base ",
      fetch: async (url, init) => {
        requests.push({ url: String(url), init: init ?? {} });
        return jsonResponse(200, JSON.stringify(url.toString().includes("Refresh") ? { attach: minted } : minted));
      },
    });
    await api.createRunAttachSession({ runId: "run_1", threadMode: "new" });
    await api.createRunAttachSession({ runId: "run_1", threadMode: "existing", threadId: "th_1" });
    await expect(api.refreshRunAttachSession({ runId: "run_1", attachSessionId: "as_1" })).resolves.toMatchObject({ jwt: "token-1" });
    expect(requests.map((r) => r.url)).toEqual([
      "https://us.api.example/base/mirtolex.run.v1.RunService/CreateRunAttachSession",
      "https://us.api.example/base/mirtolex.run.v1.RunService/CreateRunAttachSession",
      "https://us.api.example/base/mirtolex.run.v1.RunService/RefreshRunAttachSession",
    ]);
    expect(requests.map((r) => JSON.parse(String(r.init.body)))).toEqual([
      { runId: "run_1", attachRoute: "ATTACH_ROUTE_ACP", threadMode: "ATTACH_THREAD_MODE_NEW", threadId: "" },
      { runId: "run_1", attachRoute: "ATTACH_ROUTE_ACP", threadMode: "ATTACH_THREAD_MODE_EXISTING", threadId: "th_1" },
      { runId: "run_1", attachSessionId: "as_1" },
    ]);
    const first = requests[0]!.init;
    expect([first.method, first.cache, first.credentials]).toEqual(["POST", "no-store", "include"]);
    expect(first.headers).toEqual({ accept: "application/json", "connect-protocol-version": "1", "content-type": "application/json" });
  });

  it("needs an origin", async () => {
    const api = createAttachSessionApi({ fetch: async () => jsonResponse(200, "{}"), pageOrigin: "" });
    await expect(api.createRunAttachSession({ runId: "run_1", threadMode: "new" })).rejects.toThrow(
      "A browser origin or explicit baseUrl is required.",
    );
  });

  // Connect answers its codes with few HTTP statuses; the client reads only the status.
  const statuses: [string, number, string, string][] = [
    ["unauthenticated", 401, "authentication_required", "Your session expired. Sign in again to reconnect the chat."],
    ["permission_denied", 403, "permission_denied", "Your account does not have permission to reconnect this chat."],
    ["not_found", 404, "not_found", "This session is no longer shared with you."],
    ["aborted", 409, "session_invalid", "The previous ACP attach session is no longer active."],
    ["already_exists", 409, "session_invalid", "The previous ACP attach session is no longer active."],
    ["(gone)", 410, "session_invalid", "The previous ACP attach session is no longer active."],
    ["(precondition)", 412, "session_invalid", "The previous ACP attach session is no longer active."],
    ["invalid_argument", 400, "request_rejected", "The ACP attach session request was rejected."],
    ["failed_precondition", 400, "request_rejected", "The ACP attach session request was rejected."],
    ["out_of_range", 400, "request_rejected", "The ACP attach session request was rejected."],
    ["canceled", 499, "request_rejected", "The ACP attach session request was rejected."],
    ["(timeout)", 408, "request_failed", "ACP attach session request failed (408)."],
    ["resource_exhausted", 429, "request_failed", "ACP attach session request failed (429)."],
    ["unknown, internal, data_loss", 500, "request_failed", "ACP attach session request failed (500)."],
    ["unimplemented", 501, "request_failed", "ACP attach session request failed (501)."],
    ["unavailable", 503, "request_failed", "ACP attach session request failed (503)."],
    ["deadline_exceeded", 504, "request_failed", "ACP attach session request failed (504)."],
    ["(redirect)", 302, "request_failed", "ACP attach session request failed (302)."],
  ];
  it.each(statuses)("maps %s (HTTP %i) to %s", async (_, status, code, message) => {
    const api = createAttachSessionApi({ baseUrl: "https://api.example", fetch: async () => jsonResponse(status, '{"code":"x"}') });
    await expect(api.createRunAttachSession({ runId: "run_1", threadMode: "new" })).rejects.toMatchObject({
      name: "AcpAttachSessionError",
      code,
      message,
    });
  });

  it("reports a network failure and a body that is not JSON, and passes an abort through", async () => {
    const offline = createAttachSessionApi({ baseUrl: "https://api.example", fetch: async () => Promise.reject(new TypeError("fetch failed")) });
    await expect(offline.createRunAttachSession({ runId: "run_1", threadMode: "new" })).rejects.toMatchObject({
      code: "request_failed",
      message: "The control plane could not open an ACP attach session.",
    });
    const garbled = createAttachSessionApi({ baseUrl: "https://api.example", fetch: async () => jsonResponse(200, "<html>") });
    await expect(garbled.createRunAttachSession({ runId: "run_1", threadMode: "new" })).rejects.toMatchObject({
      code: "invalid_response",
      message: "The ACP attach session response was not valid JSON.",
    });
    const controller = new AbortController();
    const abortError = new DOMException("aborted", "AbortError");
    const aborted = createAttachSessionApi({
      baseUrl: "https://api.example",
      fetch: async () => {
        controller.abort();
        throw abortError;
      },
    });
    await expect(aborted.createRunAttachSession({ runId: "run_1", threadMode: "new", signal: controller.signal })).rejects.toBe(abortError);
  });

  it("takes the renewal answer bare or wrapped, and holds it to the renewed attach session", async () => {
    const answer = (body: unknown) =>
      createAttachSessionApi({ baseUrl: "https://api.example", fetch: async () => jsonResponse(200, JSON.stringify(body)) });
    await expect(answer(minted).refreshRunAttachSession({ runId: "run_1", attachSessionId: "as_1" })).resolves.toMatchObject({ attachSessionId: "as_1" });
    await expect(answer({ attach: minted }).refreshRunAttachSession({ runId: "run_1", attachSessionId: "as_0" })).rejects.toMatchObject({
      message: "The refreshed ACP attach session changed its durable binding.",
    });
  });
});
