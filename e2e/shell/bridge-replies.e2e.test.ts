import { resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { launchShell, type RunningShell } from "../support/shell.ts";

// The echo shell answers from its own small command table, so the reply forms can be seen.
const echoShell = resolve(process.env.MZX_ECHO_SHELL_BINARY ?? "build/dev/bench/shell/mzx-echo-shell");

describe("replies through the bridge", () => {
  let shell: RunningShell;
  beforeAll(async () => {
    shell = await launchShell({ binary: echoShell });
  });
  afterAll(async () => {
    await shell?.close();
  });

  it("resolves JSON replies of sync and task commands", async () => {
    const value = { text: "é \u2028 \"q\"", list: [1, null, true], nested: { a: 1 } };
    for (const name of ["echo_sync", "echo_task"]) {
      const result = await shell.session.evaluate(
        `window.__MZX__.invoke(${JSON.stringify(name)}, { value: ${JSON.stringify(value)} })`,
      );
      expect(result, name).toEqual({ ok: value });
    }
  });

  it("rejects with the extraction text", async () => {
    const result = await shell.session.evaluate(`window.__MZX__.invoke("echo_sync", new Uint8Array([1]))`);
    expect(result).toEqual({
      err: "invalid args `value` for command `echo_sync`: command echo_sync expected a value for key value but the IPC call used a bytes payload",
    });
  });

  it("answers a byte body with an ArrayBuffer holding the same bytes", async () => {
    const result = await shell.session.evaluate(`(async () => {
      const sent = new Uint8Array(300000).map((_, i) => (i * 7) & 255);
      const reply = await window.__MZX__.invoke("echo_bytes", sent);
      const got = new Uint8Array(reply);
      return [reply instanceof ArrayBuffer, got.length, got.every((b, i) => b === sent[i])];
    })()`);
    expect(result).toEqual({ ok: [true, 300000, true] });
  });
});
