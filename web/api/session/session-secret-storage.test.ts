import { describe, expect, it } from "vitest";

import type { CommandInvoker } from "../transport/command-invoker.ts";
import { SessionSecretStorage } from "./session-secret-storage.ts";

const key = "console.auth.session.v1";

function nativeSecrets(stored: unknown) {
  const calls: Array<[string, Record<string, unknown> | undefined]> = [];
  const invoke: CommandInvoker = async (name, args) => {
    calls.push([name, args]);
    return name === "secret_get" ? stored : null;
  };
  return { storage: new SessionSecretStorage(invoke), calls };
}

describe("SessionSecretStorage", () => {
  it.each([
    { name: "no secret", stored: null, session: null, deleted: false },
    { name: "an empty secret", stored: "", session: null, deleted: false },
    { name: "a session", stored: '{"accessToken":"a","refreshToken":"r","issuedAt":1}', session: { accessToken: "a", refreshToken: "r", issuedAt: 1 }, deleted: false },
    { name: "an empty access token", stored: '{"accessToken":"","issuedAt":1}', session: null, deleted: false },
    { name: "a numeric access token", stored: '{"accessToken":5}', session: null, deleted: false },
    { name: "JSON that is not an object", stored: '"text"', session: null, deleted: false },
    { name: "text that is not JSON", stored: "{accessToken", session: null, deleted: true },
  ])("loads $name", async ({ stored, session, deleted }) => {
    const native = nativeSecrets(stored);
    expect(await native.storage.load()).toEqual(session);
    const expected: Array<[string, unknown]> = [["secret_get", { key }]];
    if (deleted) expected.push(["secret_delete", { key }]);
    expect(native.calls).toEqual(expected);
  });

  it("saves compact JSON and clears by deleting", async () => {
    const native = nativeSecrets(null);
    await native.storage.save({ accessToken: "a", issuedAt: 1, expiresAt: 2 });
    await native.storage.clear();
    expect(native.calls).toEqual([
      ["secret_set", { key, value: '{"accessToken":"a","issuedAt":1,"expiresAt":2}' }],
      ["secret_delete", { key }],
    ]);
  });

  it("passes a native failure to its caller", async () => {
    const storage = new SessionSecretStorage(async () => Promise.reject("Failed to parse secure store 'x': bad"));
    await expect(storage.load()).rejects.toBe("Failed to parse secure store 'x': bad");
  });
});
