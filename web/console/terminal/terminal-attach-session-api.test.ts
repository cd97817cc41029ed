import { describe, expect, it } from "vitest";

import { AttachSessionError } from "./attach-session-error.ts";
import { createTerminalAttachSessionApi, validateTerminalAttachResponse } from "./terminal-attach-session-api.ts";

const answer = (overrides: Record<string, unknown> = {}) => ({
  attachUrl: "wss://box.example/terminal",
  jwt: "secret",
  binding: { runId: "run_1", attachSessionId: "as_1", runtimeId: "rt_1", assignmentGeneration: "42", attachRoute: "ATTACH_ROUTE_HUMAN_TERMINAL" },
  subprotocol: "mzx.terminal.v1",
  expiresAt: "2030-01-01T00:10:00Z",
  ...overrides,
});

function apiAnswering(status: number, body: string) {
  const requests: { url: string; init: RequestInit | undefined }[] = [];
  const api = createTerminalAttachSessionApi({
    baseUrl: "https://us.api.example",
    fetch: async (input, init) => {
      requests.push({ url: String(input), init });
      return new Response(body, { status });
    },
  });
  return { api, requests };
}

describe("terminal attach sessions", () => {
  it("asks for the human-terminal route and reads the credential", async () => {
    const { api, requests } = apiAnswering(200, JSON.stringify(answer()));
    await expect(api.createRunAttachSession({ runId: "run_1" })).resolves.toEqual({
      attachUrl: "wss://box.example/terminal",
      jwt: "secret",
      runId: "run_1",
      attachSessionId: "as_1",
      runtimeId: "rt_1",
      assignmentGeneration: 42,
      expiresAt: "2030-01-01T00:10:00Z",
    });
    expect(requests[0]?.url).toBe("https://us.api.example/mirtolex.run.v1.RunService/CreateRunAttachSession");
    expect(JSON.parse(String(requests[0]?.init?.body))).toEqual({ runId: "run_1", attachRoute: "ATTACH_ROUTE_HUMAN_TERMINAL" });
  });

  it("renews by attach session id and unwraps {attach}", async () => {
    const { api, requests } = apiAnswering(200, JSON.stringify({ attach: answer() }));
    await expect(api.refreshRunAttachSession({ runId: "run_1", attachSessionId: "as_1" })).resolves.toMatchObject({ attachSessionId: "as_1" });
    expect(requests[0]?.url).toMatch(/RefreshRunAttachSession$/);
    await expect(api.refreshRunAttachSession({ runId: "run_1", attachSessionId: "as_0" })).rejects.toMatchObject({
      code: "binding_mismatch",
      message: "The terminal attach session binding changed unexpectedly.",
    });
  });

  it.each<[number | "network" | "json", string, string]>([
    [401, "authentication_required", "Your session expired. Sign in again to open the terminal."],
    [403, "permission_denied", "Your account does not have permission to open this terminal."],
    [404, "session_invalid", "The previous terminal attach session is no longer active."],
    [412, "session_invalid", "The previous terminal attach session is no longer active."],
    [400, "request_rejected", "The terminal attach request was rejected."],
    [429, "request_failed", "Terminal attach session request failed (429)."],
    [503, "request_failed", "Terminal attach session request failed (503)."],
    ["json", "invalid_response", "The terminal attach session response was not valid JSON."],
  ])("turns %s into %s", async (status, code, message) => {
    const { api } = status === "json" ? apiAnswering(200, "<html>") : apiAnswering(status as number, "{}");
    const failure = await api.createRunAttachSession({ runId: "run_1" }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(AttachSessionError);
    expect(failure).toMatchObject({ name: "AttachSessionError", code, message });
  });

  it("passes an abort through and makes other rejections request_failed", async () => {
    const aborted = createTerminalAttachSessionApi({ baseUrl: "https://x.example", fetch: async () => Promise.reject(new DOMException("gone", "AbortError")) });
    await expect(aborted.createRunAttachSession({ runId: "run_1" })).rejects.toMatchObject({ name: "AbortError" });
    const broken = createTerminalAttachSessionApi({ baseUrl: "https://x.example", fetch: async () => Promise.reject(new TypeError("net")) });
    await expect(broken.createRunAttachSession({ runId: "run_1" })).rejects.toMatchObject({
      code: "request_failed",
      message: "The control plane could not create a terminal attach session.",
    });
  });

  it.each<[string, Record<string, unknown>, string]>([
    ["no token", { jwt: undefined }, "The attach session response is missing its secure runtime binding."],
    ["generation 0", { binding: { ...answer().binding, assignmentGeneration: 0 } }, "The attach session response is missing its secure runtime binding."],
    ["generation '007'", { binding: { ...answer().binding, assignmentGeneration: "007" } }, "The attach session response is missing its secure runtime binding."],
    ["another run", { runId: "run_2" }, "The terminal attach session binding changed unexpectedly."],
    ["the ACP route", { attachRoute: 1 }, "The attach session is not bound to the human terminal route."],
    ["the chat subprotocol", { subprotocol: "acp.v1.ndjson" }, "The attach session negotiated an unexpected subprotocol."],
  ])("refuses an answer with %s", (_, overrides, message) => {
    expect(() => validateTerminalAttachResponse(answer(overrides), "run_1")).toThrow(message);
  });

  it("accepts the route as a number or its short name, snake_case keys and an expiry in the binding", () => {
    const snake = { attach_url: "wss://b.example/t", token: "t", binding: { run_id: "run_1", attach_session_id: "a", runtime_id: "r", assignment_generation: 2, route_kind: "human_terminal", expires_at: "2030-01-01T00:00:00Z" }, sub_protocol: "mzx.terminal.v1" };
    expect(validateTerminalAttachResponse(snake, "run_1")).toMatchObject({ attachSessionId: "a", assignmentGeneration: 2, expiresAt: "2030-01-01T00:00:00Z" });
    expect(validateTerminalAttachResponse(answer({ attachRoute: 2 }), "run_1").runtimeId).toBe("rt_1");
  });
});
