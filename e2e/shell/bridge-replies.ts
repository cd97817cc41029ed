// The bridge's replies as the page sees them, from the echo command table (bench/shell), whose
// small commands make each reply form visible. One suite for every engine that gives the page
// the bridge: the real shell, and Chromium through the bridge host.
import { afterAll, beforeAll, describe, expect, it } from "vitest";

/** A page with the bridge: `evaluate` runs an expression in it, as WebDriver's evaluate does. */
export interface BridgePage {
  evaluate<T = unknown>(expression: string): Promise<{ ok?: T; err?: unknown }>;
  close(): Promise<void>;
}

export function describeBridgeReplies(engine: string, open: () => Promise<BridgePage>): void {
  describe(`replies through the bridge in ${engine}`, () => {
    let page: BridgePage | undefined;
    const evaluate = <T = unknown>(expression: string) => page!.evaluate<T>(expression);
    beforeAll(async () => {
      page = await open();
    });
    afterAll(async () => {
      await page?.close();
    });

    it("resolves JSON replies of sync and task commands", async () => {
      const value = { text: "é \u2028 \"q\"", list: [1, null, true], nested: { a: 1 } };
      for (const name of ["echo_sync", "echo_task"]) {
        const result = await evaluate(
          `window.__MZX__.invoke(${JSON.stringify(name)}, { value: ${JSON.stringify(value)} })`,
        );
        expect(result, name).toEqual({ ok: value });
      }
    });

    it("rejects with the extraction text", async () => {
      const result = await evaluate(`window.__MZX__.invoke("echo_sync", new Uint8Array([1]))`);
      expect(result).toEqual({
        err: "invalid args `value` for command `echo_sync`: command echo_sync expected a value for key value but the IPC call used a bytes payload",
      });
    });

    it("names an argument that holds a lone surrogate as invalid text", async () => {
      // The page's JSON.stringify writes the lone half as an escape; the call is still ours.
      const result = await evaluate(`window.__MZX__.invoke("echo_sync", { value: { note: "a\\ud800b" } })`);
      expect(result).toEqual({
        err: "invalid args `value` for command `echo_sync`: invalid text: it holds a lone UTF-16 surrogate, which is no character",
      });
      const paired = await evaluate(`window.__MZX__.invoke("echo_sync", { value: "\\ud83d\\ude00" })`);
      expect(paired).toEqual({ ok: "\u{1F600}" });
    });

    it("answers each path by the result's form: JSON as the value, bytes as an ArrayBuffer", async () => {
      const cases: Array<[string, string, unknown]> = [
        ["null on the byte path", `invoke("echo_header", new Uint8Array([1]), { headers: { "x-mzx-echo": "null" } })`,
          { json: null }],
        ["an object on the byte path",
          `invoke("echo_header", new Uint8Array([1]), { headers: { "x-mzx-echo": '{"a":1,"list":[true,"é"]}' } })`,
          { json: { a: 1, list: [true, "é"] } }],
        ["a string on the byte path", `invoke("echo_header", new ArrayBuffer(2), { headers: { "x-mzx-echo": '"text"' } })`,
          { json: "text" }],
        ["bytes on the byte path", `invoke("echo_bytes", new Uint8Array([0, 7, 255]))`, { bytes: [0, 7, 255] }],
        ["null on the JSON path", `invoke("echo_sync", { value: null })`, { json: null }],
        ["an object on the JSON path", `invoke("echo_task", { value: { a: 1 } })`, { json: { a: 1 } }],
        ["a failure on the byte path", `invoke("echo_header", new Uint8Array([1]))`,
          { err: "The echo header is missing." }],
      ];
      for (const [label, call, expected] of cases) {
        const result = await evaluate(`(async () => {
          const invoke = window.__MZX__.invoke;
          try {
            const reply = await ${call};
            return reply instanceof ArrayBuffer ? { bytes: Array.from(new Uint8Array(reply)) } : { json: reply };
          } catch (error) {
            return { err: String(error) };
          }
        })()`);
        expect(result, label).toEqual({ ok: expected });
      }
    });

    it("refuses at once, with one clear text, arguments that cannot cross, and keeps answering", async () => {
      const lead = "Command echo_sync was not sent: its arguments hold";
      const cases: Array<[string, string, string]> = [
        ["a function", `{ value: () => 1 }`, `${lead} a function.`],
        ["a function as the arguments", `() => 1`, `${lead} a function.`],
        ["a symbol", `{ value: [Symbol("s")] }`, `${lead} a symbol.`],
        ["a big integer", `{ value: 10n }`, `${lead} a big integer.`],
        ["a DOM node", `{ value: { inner: document.body } }`, `${lead} a DOM node.`],
        ["a Map", `{ value: new Map([[1, 2]]) }`, `${lead} an object that is not plain data.`],
        ["a value nested 100,000 deep",
          `(() => { let v = null; for (let i = 0; i < 100000; i++) v = { v }; return { value: v }; })()`,
          `${lead} values nested more than 256 levels deep.`],
        ["a circular value", `(() => { const c = { n: 1 }; c.self = [c]; return { value: c }; })()`,
          `${lead} a circular reference.`],
        ["a getter that throws", `{ get value() { throw new Error("no"); } }`,
          `${lead} a value that could not be read.`],
      ];
      for (const [label, args, text] of cases) {
        const result = await evaluate(`(async () => {
          const started = performance.now();
          const call = window.__MZX__.invoke("echo_sync", ${args}).then(
            (value) => ({ resolved: value }),
            (error) => ({ rejected: String(error) }));
          const outcome = await Promise.race([call, new Promise((r) => setTimeout(() => r("pending"), 1000))]);
          const elapsed = performance.now() - started;
          const next = await window.__MZX__.invoke("echo_sync", { value: "next" });
          return { outcome, inTime: elapsed < 1000, next };
        })()`);
        expect(result, label).toEqual({ ok: { outcome: { rejected: text }, inTime: true, next: "next" } });
      }
      // What JSON carries still goes through as JSON would carry it.
      const carried = await evaluate(`(() => {
        const shared = [1];
        const value = { when: new Date(0), gone: undefined, list: [undefined, NaN], shared: [shared, shared] };
        return window.__MZX__.invoke("echo_sync", { value });
      })()`);
      expect(carried).toEqual({ ok: { when: "1970-01-01T00:00:00.000Z", list: [null, null], shared: [[1], [1]] } });
    });

    it("keeps the launch key from page scripts that wrap fetch, Headers or Object.prototype", async () => {
      const result = await evaluate(`(async () => {
        const seen = [];
        const record = (what, value) => {
          try { seen.push(what + " " + JSON.stringify(value)); } catch { seen.push(what); }
        };
        const saved = { fetch: window.fetch, Headers: window.Headers, set: Headers.prototype.set,
          append: Headers.prototype.append };
        window.fetch = function (...args) { record("fetch", args); return saved.fetch.apply(this, args); };
        window.Headers = class extends saved.Headers {
          constructor(init) { record("Headers", init); super(init); }
        };
        Headers.prototype.set = function (...args) { record("set", args); return saved.set.apply(this, args); };
        Headers.prototype.append = function (...args) { record("append", args); return saved.append.apply(this, args); };
        const members = ["headers", "method", "body", "signal", "window", "mode", "credentials", "priority",
          "keepalive", "cache", "redirect", "referrer", "integrity", "duplex", Symbol.iterator];
        for (const name of members) {
          Object.defineProperty(Object.prototype, name, {
            configurable: true,
            get() { record("get " + String(name), this); return undefined; },
          });
        }
        let reply;
        try {
          reply = await window.__MZX__.invoke("echo_bytes", new Uint8Array([9, 8, 7]), { headers: { "x-extra": "1" } });
        } finally {
          for (const name of members) delete Object.prototype[name];
          window.fetch = saved.fetch;
          window.Headers = saved.Headers;
          Headers.prototype.set = saved.set;
          Headers.prototype.append = saved.append;
        }
        const leaks = seen.filter((line) => /x-mzx-key|[0-9a-f]{64}/i.test(line) || /^(fetch|Headers|set|append)/.test(line));
        return { leaks, bytes: Array.from(new Uint8Array(reply)) };
      })()`);
      expect(result).toEqual({ ok: { leaks: [], bytes: [9, 8, 7] } });
    });

    it("answers a byte body with an ArrayBuffer holding the same bytes", async () => {
      const result = await evaluate(`(async () => {
        const sent = new Uint8Array(300000).map((_, i) => (i * 7) & 255);
        const reply = await window.__MZX__.invoke("echo_bytes", sent);
        const got = new Uint8Array(reply);
        return [reply instanceof ArrayBuffer, got.length, got.every((b, i) => b === sent[i])];
      })()`);
      expect(result).toEqual({ ok: [true, 300000, true] });
    });
  });
}
