import { describe, expect, it } from "vitest";

import { bindingIdentity, continuesIdentity } from "./acp-binding.ts";
import { parseAcpFrame } from "./acp-frame.ts";
import { validateAgentStreamFrame } from "./agent-stream-validator.ts";
import { attachErrorText, shortAttachErrorText } from "./attach-errors.ts";
import { closeDescription } from "./attach-status.ts";
import { attachExpiryDelay, checkAttachUrl } from "./attach-url.ts";
import { ReplaySequenceTracker } from "./replay-sequence-tracker.ts";
import { threadModeFor } from "./thread-mode.ts";

describe("checkAttachUrl", () => {
  const bound = { runId: "run_1", attachSessionId: "as_1" };
  it.each([
    ["wss://us.box.example/acp", false, "wss://us.box.example/acp"],
    ["wss://us.box.example/acp?run_id=run_1&attach_session_id=as_1", false, "wss://us.box.example/acp?run_id=run_1&attach_session_id=as_1"],
    ["ws://127.0.0.1:9000/acp", true, "ws://127.0.0.1:9000/acp"],
    ["ws://localhost:9000/acp", true, "ws://localhost:9000/acp"],
    ["ws://[::1]:9000/acp", true, "ws://[::1]:9000/acp"],
    ["WSS://US.box.example/acp", false, "wss://us.box.example/acp"],
  ])("accepts %s (loopback allowed: %s)", (url, loopback, expected) => {
    expect(checkAttachUrl(url, bound, loopback)).toEqual({ ok: true, url: expected });
  });

  it.each([
    ["not a URL", false, "attach URL does not parse"],
    ["wss://user:pw@us.box.example/acp", false, "attach URL contains forbidden credentials"],
    ["wss://us.box.example/acp#frag", false, "attach URL contains forbidden credentials"],
    ["wss://us.box.example/acp#", false, "attach URL contains forbidden credentials"],
    ["ws://127.0.0.1:9000/acp", false, "attach URL must use WSS"],
    ["ws://box.example/acp", true, "attach URL must use WSS"],
    ["ws://127.0.0.2/acp", true, "attach URL must use WSS"],
    ["https://us.box.example/acp", false, "attach URL must use WSS"],
    ["wss://us.box.example/acp?token=x", false, "attach URL contains an unexpected query parameter"],
    ["wss://us.box.example/acp?run_id=run_2", false, "attach URL contains an unexpected query parameter"],
    ["wss://us.box.example/acp?attach_session_id=as_2", false, "attach URL contains an unexpected query parameter"],
  ])("refuses %s (loopback allowed: %s)", (url, loopback, reason) => {
    expect(checkAttachUrl(url, bound, loopback)).toEqual({ ok: false, reason });
  });
});

describe("expiry delay", () => {
  const now = Date.parse("2030-01-01T00:00:00Z");
  it.each([
    ["2030-01-01T00:01:30Z", 30_000],
    ["2030-01-01T00:00:30Z", 0],
    ["2029-12-31T23:00:00Z", 0],
    ["not a date", undefined],
    [undefined, undefined],
  ])("%s gives %s", (expiresAt, delay) => {
    expect(attachExpiryDelay(expiresAt, now)).toBe(delay);
  });
});

describe("ReplaySequenceTracker", () => {
  const run = (start: number, seqs: (number | undefined)[]) => {
    const tracker = new ReplaySequenceTracker();
    tracker.resync(start);
    return { kinds: seqs.map((seq) => tracker.observe(seq).kind), lastSeq: tracker.lastSeq };
  };
  it.each([
    ["41, 42, 42, 43 drops the repeat", 40, [41, 42, 42, 43], ["next", "next", "duplicate", "next"], 43],
    ["41 then 43 is a gap", 40, [41, 43], ["next", "gap"], 41],
    ["any first frame starts a fresh tracker", 0, [17, 18], ["next", "next"], 18],
    ["frames without seq are not counted", 5, [undefined, 6], ["none", "next"], 6],
    ["old frames are repeats", 5, [3, 5], ["duplicate", "duplicate"], 5],
  ])("%s", (_, start, seqs, kinds, lastSeq) => {
    expect(run(start, seqs)).toEqual({ kinds, lastSeq });
  });

  it("names the frames of a gap, resyncs only to non-negative numbers and resets", () => {
    const tracker = new ReplaySequenceTracker();
    tracker.observe(41);
    expect(tracker.observe(43)).toEqual({ kind: "gap", lastSeq: 41, seq: 43 });
    tracker.resync(-1);
    tracker.resync(undefined);
    expect(tracker.lastSeq).toBe(41);
    tracker.resync(0);
    expect(tracker.lastSeq).toBe(0);
    tracker.resync(9);
    tracker.reset();
    expect(tracker.lastSeq).toBe(0);
  });
});

describe("parseAcpFrame", () => {
  it.each([
    ["", { kind: "invalid" }],
    ["not json", { kind: "invalid" }],
    ["[1]", { kind: "invalid" }],
    ['{"jsonrpc":"1.0","method":"x"}', { kind: "invalid" }],
    ['{"jsonrpc":"2.0"}', { kind: "invalid" }],
    ['{"jsonrpc":"2.0","id":1}', { kind: "invalid" }],
    [' {"jsonrpc":"2.0","id":0,"method":"m","params":{"a":1},"seq":4} ', { kind: "request", id: 0, method: "m", params: { a: 1 }, seq: 4 }],
    ['{"jsonrpc":"2.0","id":"7","method":"m"}', { kind: "request", id: "7", method: "m", params: undefined }],
    ['{"jsonrpc":"2.0","id":{"x":1},"method":"m"}', { kind: "request", id: '{"x":1}', method: "m", params: undefined }],
    ['{"jsonrpc":"2.0","method":"n","seq":-1}', { kind: "notification", method: "n", params: undefined }],
    ['{"jsonrpc":"2.0","method":"n","seq":1.5}', { kind: "notification", method: "n", params: undefined }],
    ['{"jsonrpc":"2.0","id":null,"method":"n","seq":3}', { kind: "notification", method: "n", params: undefined, seq: 3 }],
    ['{"jsonrpc":"2.0","id":0,"result":null}', { kind: "response", id: 0, result: null }],
    ['{"jsonrpc":"2.0","id":"a","error":{"code":"x"}}', { kind: "response", id: "a", error: { code: -1, message: "error" } }],
    ['{"jsonrpc":"2.0","id":"a","error":{"code":-32001,"message":"no","data":{"reason":"r"}}}', { kind: "response", id: "a", error: { code: -32001, message: "no", data: { reason: "r" } } }],
  ])("%s", (text, frame) => {
    expect(parseAcpFrame(text)).toEqual(frame);
  });
});

describe("attachErrorText", () => {
  it.each([
    [{ message: " Boom " }, "Boom"],
    [{ message: "Boom", data: "disk full" }, "Boom: disk full"],
    [{ message: "Boom", data: "Boom" }, "Boom"],
    [{ message: "", data: { error: "", detail: "gone" } }, "gone"],
    [{ message: "Boom", data: { message: "first", reason: "second" } }, "Boom: first"],
    [{ message: 5, data: 7 }, ""],
  ])("%j reads %j", (error, text) => {
    expect(attachErrorText(error)).toBe(text);
  });

  it("shortens to one line of at most 200 characters", () => {
    expect(shortAttachErrorText(" first line \nsecond")).toBe("first line");
    expect(shortAttachErrorText(`${"a".repeat(199)} b`)).toBe(`${"a".repeat(199)}…`);
    expect(shortAttachErrorText("a".repeat(200))).toBe("a".repeat(200));
  });
});

describe("closeDescription", () => {
  it.each([
    [1006, "", "code 1006"],
    [1000, " going away ", "going away"],
    [0, "", ""],
    [4000, "protocol failure", "code 4000: protocol failure"],
  ])("%i %j reads %j", (code, reason, text) => {
    expect(closeDescription(code, reason)).toBe(text);
  });
});

describe("binding identity", () => {
  const base = { runId: "r", runtimeId: "rt", threadId: "t", assignmentGeneration: 3 };
  it("continues on the runtime session, else on runtime, thread and generation", () => {
    const withSession = bindingIdentity({ ...base, runtimeSessionId: "rs" });
    expect(withSession).toEqual({ primary: "r\0rs", secondary: "r\0rt\0t\x003" });
    const stored = bindingIdentity(base).primary;
    expect(continuesIdentity(withSession, stored)).toBe(true);
    expect(continuesIdentity(bindingIdentity({ ...base, assignmentGeneration: 4 }), stored)).toBe(false);
    expect(continuesIdentity(bindingIdentity({ ...base, assignmentGeneration: 4, runtimeSessionId: "rs" }), "r\0rs")).toBe(true);
    expect(continuesIdentity(bindingIdentity(base), null)).toBe(false);
  });
});

describe("threadModeFor", () => {
  it.each([
    [" th_1 ", { threadMode: "existing", threadId: "th_1" }],
    ["  ", { threadMode: "new" }],
    [undefined, { threadMode: "new" }],
  ])("%j", (threadId, choice) => {
    expect(threadModeFor(threadId)).toEqual(choice);
  });
});

describe("AgentStreamValidator", () => {
  const frame = {
    version: 1,
    type: "message.delta",
    runtimeSessionId: "rs",
    runId: "r",
    threadId: "t",
    assignmentGeneration: 0,
    timestamp: "2030-01-01T00:00:00Z",
    payload: {},
    seq: 0,
    eventId: "e1",
  };
  it("accepts a complete frame", () => {
    expect(validateAgentStreamFrame(frame)).toBe(frame);
  });
  // Each case breaks two things: the earlier check is the one reported.
  it.each([
    ["not an object", null, "Agent stream frame must be an object."],
    ["version before type", { ...frame, version: 2, type: "" }, "Unsupported agent stream version."],
    ["type before runId", { ...frame, type: "", runId: "" }, "Agent stream frame has an invalid type."],
    ["runtimeSessionId before runId", { ...frame, runtimeSessionId: 1, runId: "" }, "Agent stream frame has an invalid runtimeSessionId."],
    ["threadId before generation", { ...frame, threadId: "", assignmentGeneration: -1 }, "Agent stream frame has an invalid threadId."],
    ["generation before timestamp", { ...frame, assignmentGeneration: 1.5, timestamp: "" }, "Agent stream frame has an invalid assignmentGeneration."],
    ["timestamp before payload", { ...frame, timestamp: "yesterday", payload: [] }, "Agent stream frame has an invalid timestamp."],
    ["payload before type list", { ...frame, payload: [], type: "made.up" }, "Agent stream frame payload must be an object."],
    ["type list before seq", { ...frame, type: "made.up", seq: -1 }, "Unknown agent stream event type."],
    ["seq before eventId", { ...frame, seq: "1", eventId: "" }, "Agent stream event has an invalid seq."],
    ["eventId", { ...frame, eventId: "" }, "Agent stream event has an invalid eventId."],
  ])("%s", (_, value, sentence) => {
    expect(() => validateAgentStreamFrame(value)).toThrow(expect.objectContaining({ name: "AgentStreamProtocolError", message: sentence }));
  });
});
