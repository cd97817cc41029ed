// @vitest-environment node
import { createHash, randomBytes } from "node:crypto";
import { describe, expect, it } from "vitest";

import { cleanFileName, prepareReportFiles, sanitiseLog } from "./report-files.ts";
import { sha256Fallback, sha256Hex, toHex } from "./sha256.ts";

const MiB = 1_048_576;
const encode = (text: string) => new TextEncoder().encode(text);
const decode = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

describe("report file names", () => {
  it.each([
    ["a/b\\\\c.log", "a_b_c.log"],
    ["  ", "attachment"],
    ["", "attachment"],
    ["token sk-ant-api03-abcdefghijklmnopqrstuv.txt", "token [redacted]"],
    ["/home/jane/shot.png", "_home_jane_shot.png"],
    ["x".repeat(300), `${"x".repeat(199)}…`],
  ])("%j becomes %j", (name, cleaned) => {
    expect(cleanFileName(name)).toBe(cleaned);
  });
});

describe("log sanitising", () => {
  it("redacts a whole private-key block, its body lines included", () => {
    const body = Array.from({ length: 20 }, (_, i) => `MIIBVwIBADANBgkqhkiG9w0BAQEFAASCAUEwggE9AgEAAkEA${i}`);
    const log = ["before", "-----BEGIN RSA PRIVATE KEY-----", ...body, "-----END RSA PRIVATE KEY-----", "after"].join("\n");
    const out = decode(sanitiseLog(encode(log)));
    expect(out).toBe("before\n[redacted]\nafter");
  });

  it("drops the partial first line of a 6 MiB log cut inside a line, and keeps whole lines after it", () => {
    const line = `${"a".repeat(99)}\n`;
    const log = "head without end " + line.repeat((6 * MiB) / line.length);
    const out = sanitiseLog(encode(log));
    expect(out.length).toBeLessThanOrEqual(4 * MiB);
    expect(out.length % line.length).toBe(0);
    expect(decode(out.subarray(0, 100))).toBe(line);
  });

  it("turns malformed UTF-8 into replacement characters", () => {
    expect(decode(sanitiseLog(new Uint8Array([0x6f, 0x6b, 0xff, 0x0a])))).toBe("ok\ufffd\n");
  });

  it("leaves a log of one 5 MiB line empty, and the file unattached", async () => {
    const bytes = new Uint8Array(5 * MiB).fill(0x61);
    const { prepared, unattached } = await prepareReportFiles([], [
      { name: "one.log", mimeType: "text/plain", bytes },
      { name: "two.log", mimeType: "application/json", bytes: encode("{}") },
      { name: "three.log", mimeType: "text/plain", bytes: encode("ok\n") },
      { name: "four.log", mimeType: "text/plain", bytes: encode("ok\n") },
      { name: "five.log", mimeType: "text/plain", bytes: encode("ok\n") },
    ]);
    // Positions count every file given, so the fourth and fifth are beyond the three allowed.
    expect(unattached).toEqual(["one.log", "two.log", "four.log", "five.log"]);
    expect(prepared.map((file) => [file.name, file.size, file.sha256])).toEqual([
      ["three.log", 3, createHash("sha256").update("ok\n").digest("hex")],
    ]);
  });
});

describe("sha256Hex", () => {
  it.each([0, 1, 55, 56, 63, 64, 65, 1000, 100_003])("the page's own digest matches for %i bytes", (length) => {
    const bytes = new Uint8Array(randomBytes(length));
    expect(toHex(sha256Fallback(bytes))).toBe(createHash("sha256").update(bytes).digest("hex"));
  });

  it.each([
    ["throws", async () => Promise.reject(new Error("no subtle crypto"))],
    ["answers the wrong length", async () => new Uint8Array(4)],
  ])("falls back when web crypto %s", async (_name, digest) => {
    expect(await sha256Hex(encode("abc"), digest)).toBe(
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
    );
  });

  it("uses web crypto when it works", async () => {
    expect(await sha256Hex(encode("abc"))).toBe("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  });
});
