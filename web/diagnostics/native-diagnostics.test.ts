import { describe, expect, it } from "vitest";

import { createNativeDiagnostics, type PanicReport } from "./native-diagnostics.ts";
import { testClient } from "./test-support.ts";

const PANIC: PanicReport = {
  version: "0.0.1",
  occurredAtMs: Date.UTC(2026, 0, 2, 3, 4, 5),
  thread: "main",
  message: "index out of range",
  location: "shell/src/x.cpp:10",
  backtrace: "0: frame one\n1: frame two",
};

function native(answers: Record<string, () => unknown>, desktop = true) {
  const calls: string[] = [];
  const warnings: string[] = [];
  const diagnostics = createNativeDiagnostics({
    isDesktop: () => desktop,
    call: async (name) => {
      calls.push(name);
      const answer = answers[name];
      if (!answer) throw new Error("missing");
      return answer();
    },
    warn: (message) => warnings.push(message),
  });
  return { diagnostics, calls, warnings };
}

const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

describe("NativeDiagnostics", () => {
  it("reports a pending panic once, then clears it", async () => {
    const { diagnostics, calls } = native({ diagnostics_pending_panic: () => PANIC, diagnostics_clear_panic: () => null });
    const { client, events } = testClient();
    expect(await diagnostics.reportPendingPanic(client)).toBe(true);
    expect(calls).toEqual(["diagnostics_pending_panic", "diagnostics_clear_panic"]);
    expect(events()[0]).toMatchObject({
      severity: "fatal",
      mechanism: "native_panic",
      handled: false,
      type: "NativePanic",
      message: "index out of range",
      fingerprint: "native_panic:shell/src/x.cpp:10",
      tags: { source: "native", thread: "main", app_version: "0.0.1", occurred_at: "2026-01-02T03:04:05.000Z" },
    });
    expect(events()[0]!.rawStack).toBe(
      "NativePanic: index out of range\n    at panic (shell/src/x.cpp:10)\n0: frame one\n1: frame two",
    );
  });

  it.each<[string, Record<string, () => unknown>, boolean, string[], string[]]>([
    ["no record", { diagnostics_pending_panic: () => null }, false, ["diagnostics_pending_panic"], []],
    [
      "clearing fails after the capture",
      { diagnostics_pending_panic: () => ({ ...PANIC, location: "" }) },
      false,
      ["diagnostics_pending_panic", "diagnostics_clear_panic"],
      ["The last run's panic could not be reported."],
    ],
    ["reading fails", {}, false, ["diagnostics_pending_panic"], ["The last run's panic could not be reported."]],
  ])("%s", async (_name, answers, reported, expectedCalls, expectedWarnings) => {
    const { diagnostics, calls, warnings } = native(answers);
    expect(await diagnostics.reportPendingPanic(testClient().client)).toBe(reported);
    expect(calls).toEqual(expectedCalls);
    expect(warnings).toEqual(expectedWarnings);
  });

  it("lists the log tail cut at a line start and the panic record, log first", async () => {
    const log = `first line\n${"x".repeat(4_194_300)}\nlast line\n`;
    const { diagnostics } = native({
      diagnostics_log_tail: () => new TextEncoder().encode(log).buffer,
      diagnostics_pending_panic: () => PANIC,
    });
    const files = await diagnostics.nativeReportFiles();
    expect(files.map((file) => [file.name, file.type])).toEqual([
      ["mirtolex-console.log", "text/plain"],
      ["panic.json", "text/plain"],
    ]);
    expect(text(files[0]!.content)).toBe("last line\n");
    expect(JSON.parse(text(files[1]!.content))).toEqual(PANIC);
    expect(text(files[1]!.content)).toContain('\n  "version": "0.0.1"');
  });

  it("gives only what exists, with a warning for each failed read", async () => {
    const { diagnostics, warnings } = native({ diagnostics_log_tail: () => new Uint8Array(0) });
    expect(await diagnostics.nativeReportFiles()).toEqual([]);
    expect(warnings).toEqual(["The panic record could not be read for a report."]);
    const failingLog = native({ diagnostics_pending_panic: () => null });
    expect(await failingLog.diagnostics.nativeReportFiles()).toEqual([]);
    expect(failingLog.warnings).toEqual(["The log could not be read for a report."]);
  });

  it("does nothing outside the desktop shell", async () => {
    const { diagnostics, calls } = native({ diagnostics_pending_panic: () => PANIC }, false);
    expect(await diagnostics.nativeReportFiles()).toEqual([]);
    expect(await diagnostics.reportPendingPanic(testClient().client)).toBe(false);
    expect(calls).toEqual([]);
  });
});
