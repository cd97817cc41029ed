import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { launchShell, makeProfile, type RunningShell, shellFlavour, type ShellProfile } from "../support/shell.ts";

const SESSION_KEY = "console.auth.session.v1";
const SESSION_ID = "0f8fad5b-d9cb-469f-a165-70867728950e";
const TRANSCRIPT =
  [
    { type: "user", sessionId: SESSION_ID, cwd: "/work/app", timestamp: "2026-12-01T10:00:00.000Z",
      message: { role: "user", content: "Tidy the build scripts" } },
    { type: "assistant", sessionId: SESSION_ID, timestamp: "2026-12-01T10:00:05.000Z",
      message: { role: "assistant", content: [{ type: "text", text: "Done." }] } },
  ]
    .map((record) => JSON.stringify(record))
    .join("\n") + "\n";

// Reads the keychain item the way another Secret Service client would.
function keyringLookup(account: string): string | null {
  try {
    return execFileSync("secret-tool", ["lookup", "service", shellFlavour.bundleIdentifier, "account", account], {
      encoding: "utf8",
    });
  } catch {
    return null;
  }
}

describe("the application commands through the real shell", () => {
  let profile: ShellProfile;
  let shell: RunningShell;

  beforeAll(async () => {
    profile = makeProfile(shellFlavour);
    const project = join(profile.root, "home", ".claude", "projects", "-work-app");
    mkdirSync(project, { recursive: true });
    writeFileSync(join(project, `${SESSION_ID}.jsonl`), TRANSCRIPT);
    shell = await launchShell({ profile });
  });
  afterAll(async () => {
    await shell?.close();
    profile?.remove();
  });

  const invoke = (name: string, args: Record<string, unknown> = {}) =>
    shell.session.evaluate(`window.__MZX__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)})`);

  it("keeps the session secret in the keyring and nothing else", async () => {
    expect(await invoke("secret_set", { key: SESSION_KEY, value: '{"accessToken":"a"}' })).toEqual({ ok: null });
    expect(keyringLookup(SESSION_KEY)).toBe('{"accessToken":"a"}');
    expect(await invoke("secret_get", { key: SESSION_KEY })).toEqual({ ok: '{"accessToken":"a"}' });
    expect(await invoke("secret_get", { key: "other" })).toEqual({ err: "Secret key 'other' is not permitted." });
    expect(await invoke("secret_get", {})).toEqual({
      err: "invalid args `key` for command `secret_get`: command secret_get missing required key key",
    });
    expect(await invoke("secret_delete", { key: SESSION_KEY })).toEqual({ ok: null });
    expect(await invoke("secret_get", { key: SESSION_KEY })).toEqual({ ok: null });
    expect(keyringLookup(SESSION_KEY)).toBeNull();
  });

  it("answers the secret calls in the order they were made", async () => {
    const answers = await shell.session.evaluate(`(async () => {
      const mzx = window.__MZX__;
      const calls = [];
      for (let i = 0; i < 10; i++) {
        calls.push(mzx.invoke("secret_set", { key: ${JSON.stringify(SESSION_KEY)}, value: "v" + i }));
        calls.push(mzx.invoke("secret_get", { key: ${JSON.stringify(SESSION_KEY)} }));
      }
      const values = await Promise.all(calls);
      await mzx.invoke("secret_delete", { key: ${JSON.stringify(SESSION_KEY)} });
      return values.filter((v) => v !== null);
    })()`);
    expect(answers).toEqual({ ok: Array.from({ length: 10 }, (_, i) => `v${i}`) });
  });

  it("lists a local session and answers its compressed transcript as bytes", async () => {
    const listed = (await invoke("local_sessions_list", { extra: true })) as { ok: Array<Record<string, unknown>> };
    expect(listed.ok).toHaveLength(1);
    // WebDriver does not keep member order, so the page reads the keys itself.
    const keys = await shell.session.evaluate(
      `window.__MZX__.invoke("local_sessions_list").then((list) => Object.keys(list[0]).join(","))`,
    );
    expect(String((keys as { ok: string }).ok).split(",")).toEqual([
      "id", "title", "cwd", "gitBranch", "repository", "claudeCodeVersion", "startedAt", "updatedAtMs", "sizeBytes",
    ]);
    expect(listed.ok[0]).toMatchObject({ id: SESSION_ID, title: "Tidy the build scripts", cwd: "/work/app" });
    // Sent with a byte body, the same command still answers JSON, not the bytes of its text.
    const overBytes = await shell.session.evaluate(`window.__MZX__.invoke("local_sessions_list", new Uint8Array(0))`);
    expect(overBytes).toEqual(listed);

    const bytes = (await shell.session.evaluate(`window.__MZX__.invoke("local_session_compress", { sessionId: ${JSON.stringify(SESSION_ID)} })
      .then((buffer) => buffer instanceof ArrayBuffer ? Array.from(new Uint8Array(buffer)) : "not bytes")`)) as {
      ok: number[];
    };
    expect(gunzipSync(Buffer.from(bytes.ok)).toString("utf8")).toBe(TRANSCRIPT);
  });

  it("refuses links that fail validation without opening anything", async () => {
    expect(await invoke("open_external_url", { url: "http://example.com/" })).toEqual({
      err: "Only https links can be opened, and this one is 'http'.",
    });
    expect(await invoke("open_external_url", { url: "https://localhost./" })).toEqual({
      err: "That link points at this machine, so it was not opened.",
    });
  });

  it("refuses storage URLs outside the storage domain before any request", async () => {
    const answer = (await invoke("attachment_fetch", { url: "https://example.com/object" })) as { err?: string };
    expect(answer.err).toBeTruthy();
    expect(answer.err).not.toContain("example.com/object");
  });
});
