import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { DiagnosticsLimits } from "./diagnostics-limits.ts";
import { testClient } from "./test-support.ts";

const TRACE = "0123456789abcdef0123456789abcdef";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-01-01T00:00:00.000Z"));
});
afterEach(() => vi.useRealTimers());

describe("DiagnosticsLimits", () => {
  it("is frozen with exactly its keys", () => {
    expect(Object.isFrozen(DiagnosticsLimits)).toBe(true);
    expect(Object.keys(DiagnosticsLimits)).toEqual([
      "errorsPerBatch", "breadcrumbs", "reportBreadcrumbs", "logLines", "frames", "messageChars",
      "breadcrumbMessageChars", "rawStackBytes", "componentStackBytes", "mapEntries", "mapValueChars",
      "traceIdsPerError", "traceIdsPerReport", "recentErrorsPerReport", "descriptionChars", "images",
      "logFiles", "attachmentBytes", "imageMaxPixels", "queuedErrors", "sameErrorPerMinute", "errorsPerMinute",
    ]);
  });
});

describe("captureError", () => {
  it("builds the event with its keys in order, scrubbed and bounded", () => {
    const { client, events, delivery } = testClient();
    client.setContext({ projectId: "p1", route: "https://h.test/projects/p1?x=1", online: true });
    client.setContext({ runId: "r1" });
    for (let i = 0; i < 150; i++) client.addBreadcrumb({ category: "ui", message: `step ${i}` });
    const error = new Error("failed for ada@example.com");
    error.stack = `Error: failed\n    at load (mzx://localhost/assets/a.js:1:2)`;
    const id = client.captureError(error, {
      traceIds: [TRACE, TRACE, "not-a-trace"],
      tags: { area: "Bearer abcdefgh1234", ...Object.fromEntries(Array.from({ length: 30 }, (_, i) => [`k${i}`, i])) },
      componentStack: "\n    in App (at /Users/jane/app.tsx:1)",
      fingerprint: "load-run",
    });

    const [event] = events();
    expect(event!.eventId).toBe(id);
    expect(Object.keys(event!)).toEqual([
      "eventId", "occurredAt", "severity", "type", "message", "frames", "rawStack", "mechanism", "handled",
      "componentStack", "context", "breadcrumbs", "traceIds", "tags", "fingerprint",
    ]);
    expect(event).toMatchObject({
      occurredAt: "2026-01-01T00:00:00.000Z",
      severity: "error",
      type: "Error",
      message: "failed for [email]",
      mechanism: "manual",
      handled: true,
      componentStack: "\n    in App (at ~/app.tsx:1)",
      context: { projectId: "p1", runId: "r1", route: "/projects/p1", online: true },
      traceIds: [TRACE],
      fingerprint: "load-run",
    });
    expect(event!.frames).toEqual([{ function: "load", file: "/assets/a.js", line: 1, column: 2, inApp: true }]);
    expect(event!.breadcrumbs).toHaveLength(100);
    expect(event!.breadcrumbs[99]!.message).toBe("step 149");
    expect(Object.keys(event!.tags)).toHaveLength(20);
    expect(event!.tags.area).toBe("Bearer [redacted]");
    expect(delivery.entries[0]).toMatchObject({ account: null, key: "fp:load-run", info: { app: "desktop", release: "1.2.3" } });
    expect(client.recentErrors()).toEqual([{ eventId: id, capturedAt: Date.now() }]);
  });

  it("cuts the raw stack to its byte limit after scrubbing", () => {
    const { client, events } = testClient();
    const error = new Error("big");
    error.stack = `Error: big\n${"é".repeat(40_000)}`;
    client.captureError(error);
    const bytes = new TextEncoder().encode(events()[0]!.rawStack).length;
    expect(bytes).toBeLessThanOrEqual(DiagnosticsLimits.rawStackBytes);
    expect(bytes).toBeGreaterThan(DiagnosticsLimits.rawStackBytes - 2);
  });

  it("lets beforeSend change or drop an event, and keeps it when the hook throws", () => {
    const outcomes = [
      (event: { message: string }) => ({ ...event, message: "changed" }),
      () => null,
      () => {
        throw new Error("hook broke");
      },
    ];
    const seen = outcomes.map((hook) => {
      const { client, events } = testClient({ beforeSend: hook as never });
      const id = client.captureError(new Error("original"));
      return { id: id !== "", messages: events().map((event) => event.message), recent: client.recentErrors().length };
    });
    expect(seen).toEqual([
      { id: true, messages: ["changed"], recent: 1 },
      { id: true, messages: [], recent: 0 },
      { id: true, messages: ["original"], recent: 1 },
    ]);
  });

  it("never throws on hostile values", () => {
    const { client, events } = testClient();
    const hostile = new Proxy(
      {},
      {
        get() {
          throw new Error("trap");
        },
        getPrototypeOf() {
          throw new Error("trap");
        },
        ownKeys() {
          throw new Error("trap");
        },
      },
    );
    const cyclic: { cause?: unknown } & Error = new Error("a");
    cyclic.cause = cyclic;
    for (const value of [null, undefined, Symbol("x"), 1n, hostile, cyclic, new Error("m".repeat(1 << 20))]) {
      expect(typeof client.captureError(value)).toBe("string");
    }
    expect(events()).toHaveLength(7);
  });
});

describe("rate limits", () => {
  it("refuses the 31st event of a minute and the 6th of one key, then accepts again a minute later", () => {
    const { client, events } = testClient();
    for (let i = 0; i < 6; i++) client.captureError(new Error("same"));
    expect(events()).toHaveLength(5);
    for (let i = 0; i < 26; i++) client.captureError(new Error(`distinct ${"x".repeat(i)}`));
    expect(events()).toHaveLength(30);
    const refused = client.captureError(new Error("one more"));
    expect(refused).not.toBe("");
    expect(events()).toHaveLength(30);

    // At exactly 60 s the first entries still count; one millisecond later they have left.
    vi.advanceTimersByTime(59_999);
    client.captureError(new Error("edge"));
    expect(events()).toHaveLength(30);
    vi.advanceTimersByTime(1);
    client.captureError(new Error("same"));
    client.captureError(new Error("after"));
    expect(events()).toHaveLength(32);
  });
});

describe("breadcrumbs, log lines and trace ids", () => {
  it("bounds and scrubs breadcrumbs and log lines", () => {
    const { client } = testClient();
    const data = Object.fromEntries(Array.from({ length: 25 }, (_, i) => [`key${i}`, i === 0 ? "v".repeat(300) : i]));
    client.addBreadcrumb({ category: "api", message: `token=abc ${"m".repeat(600)}`, data });
    const [crumb] = client.breadcrumbs();
    expect(crumb!.level).toBe("info");
    expect(crumb!.message).toHaveLength(500);
    expect(crumb!.message.startsWith("token=abc")).toBe(true);
    expect(Object.keys(crumb!.data)).toHaveLength(20);
    expect(crumb!.data.key0).toHaveLength(200);
    expect(crumb!.data.key1).toBe("1");

    for (let i = 0; i < 510; i++) client.addLog("warning", `line ${i} password=x`);
    const lines = client.logLines();
    expect(lines).toHaveLength(500);
    expect(lines[0]).toMatchObject({ message: "line 10 password=[redacted]", source: "console" });
    for (let i = 0; i < 210; i++) client.addBreadcrumb({ category: "ui", message: String(i) });
    expect(client.breadcrumbs()).toHaveLength(200);
  });
});
