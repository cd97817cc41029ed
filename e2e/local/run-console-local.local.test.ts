// `scripts/run-console --local` as a developer uses it, after its build: the console comes up
// signed in to the local cloud's demo organisation through the sign-in loop, a live session
// streams the agent's reply word by word and opens a shell in its sandbox, quitting the console
// (or Ctrl+C) ends every process and port of the run, and a second run with --keep finds a
// session's turns where the first left them.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { poll } from "../support/poll.ts";
import type { WalkDriver } from "../walk/driver.ts";
import { listening, localConsoleBinary, processesOfRun, startLocalRun, type LocalRun } from "./local-run.ts";

let world: string;
let run: LocalRun | undefined;

beforeAll(() => {
  expect(existsSync(localConsoleBinary), `${localConsoleBinary} is missing: build the native half first (scripts/build)`).toBe(true);
  world = mkdtempSync(join(tmpdir(), "mzx-local-world-"));
});

afterEach(async () => {
  await run?.kill();
  run = undefined;
});

afterAll(() => {
  rmSync(world, { recursive: true, force: true });
});

const session = (user: WalkDriver, runId: string, title: string) => user.click({ css: `[data-session-row="${runId}"] a`, name: title });

/** The texts of the transcript's drawn rows of one role, in order. */
const rows = (user: WalkDriver, role: "user" | "assistant") =>
  user.evaluate<string[]>(`return [...document.querySelectorAll('[data-slot="session-view"] [data-chat-row][data-message-role="${role}"]')].map((row) => row.innerText.trim())`);

async function send(user: WalkDriver, prompt: string): Promise<void> {
  await user.evaluate('document.querySelector(\'textarea[aria-label="Message"]\').focus()');
  await user.type(prompt);
  await user.press("Enter");
}

/** Everything of the run is gone: no process carries its marker, no port of it answers. */
async function expectAllEnded(ended: LocalRun): Promise<void> {
  await expect.poll(() => processesOfRun(ended.ready), { timeout: 15_000 }).toEqual([]);
  const open = (await Promise.all(ended.ready.ports.map(async (port) => ((await listening(port)) ? [port] : [])))).flat();
  expect(open).toEqual([]);
}

describe("scripts/run-console --local", () => {
  it("signs in through the browser, streams a reply, opens a shell in the sandbox, and a quit ends every process and port", async () => {
    run = await startLocalRun(world);
    const { user } = run;
    // Signed in through the default browser: the sign-in page went to the local identity service.
    expect(run.output()).toContain("signed in through the browser");
    expect(readFileSync(join(run.ready.consoleFolder, "sign-in-browser.log"), "utf8")).toMatch(/sign-in page of auth\.mirtolex\.com: 302, back to mirtolex-console-dev:/);
    await user.waitFor('[data-session-row="r-notes"]', "Tidy the release notes");
    await user.waitFor('[data-session-row="r-cleanup"]', "Needs permission");
    await user.waitFor('[data-session-row="r-login"]', "Done");

    await session(user, "r-notes", "Tidy the release notes");
    await user.waitFor("[data-status-text]", "Ready");
    await send(user, "Say hello to the local cloud");
    // The reply grows word by word: several lengths of it show before the whole.
    const whole = "I am the local demo agent, so I can't work on that for real";
    const seen = new Set<number>();
    await poll(async () => {
      const reply = (await rows(user, "assistant")).join("\n");
      seen.add(reply.length);
      return reply.includes(whole) && reply.includes("Type /demo to see what I can show you.") ? true : undefined;
    }, "the streamed reply", 60_000);
    expect(seen.size).toBeGreaterThan(3);
    expect((await rows(user, "user")).map((row) => row.split("\n")[0])).toEqual(["Say hello to the local cloud"]);
    await user.waitFor("[data-status-text]", "Ready");

    // A real shell in the session's workspace.
    const terminal = '.mzx-terminal[data-shell="1"]';
    await user.click({ css: "[data-pane-toggle=terminal]", name: "Terminal" });
    await user.waitFor(`${terminal}[data-phase="connected"]`);
    await user.click({ css: "button", name: "Terminal font settings" });
    await user.click({ css: "[role=switch]", name: "Screen reader mode" });
    await user.click({ css: "button", name: "Terminal font settings" });
    await user.click(`${terminal} .mzx-terminal__host`);
    await user.type("echo local-$((6*7)) in $(basename $PWD)");
    await user.press("Enter");
    const terminalRows = () => user.evaluate<string[]>(`return [...document.querySelectorAll('${terminal} .xterm-accessibility-tree [role=listitem]')].map((row) => row.textContent.trim())`);
    await expect.poll(terminalRows, { timeout: 20_000 }).toContain("local-42 in r-notes");

    // A second run while this one is up stops before it touches any world: its console would only hand over to this one.
    const second = spawnSync("local-cloud/start", [], { env: { ...process.env, MZX_LOCAL_WORLD: run.ready.consoleFolder, MZX_LOCAL_BINARY: localConsoleBinary }, encoding: "utf8", timeout: 60_000 });
    expect(second.status).toBe(1);
    expect(second.stderr).toContain("console is already running in this desktop session");
    expect(existsSync(join(run.ready.consoleFolder, "sign-in-browser.json"))).toBe(true);

    const ended = run;
    ended.quit();
    expect(await ended.exited).toBe(0);
    await expectAllEnded(ended);
  });

  it("after three turns and Ctrl+C, a run with --keep shows the session's three turns, its row and header agreeing", async () => {
    run = await startLocalRun(world);
    const prompts = ["First turn", "Second turn", "Third turn"];
    {
      const { user } = run;
      await session(user, "r-notes", "Tidy the release notes");
      await user.waitFor("[data-status-text]", "Ready");
      for (const [index, prompt] of prompts.entries()) {
        await send(user, prompt);
        await expect.poll(async () => (await rows(user, "assistant")).filter((reply) => reply.includes("Type /demo")).length, { timeout: 60_000 }).toBe(index + 1);
        await user.waitFor("[data-status-text]", "Ready");
      }
    }
    const first = run;
    first.interrupt();
    expect(await first.exited).toBe(0);
    await expectAllEnded(first);

    run = await startLocalRun(world, ["--keep"]);
    const { user } = run;
    // The kept session signs in without the browser.
    expect(run.output()).toContain("signed in with the kept session");
    await session(user, "r-notes", "Tidy the release notes");
    await expect.poll(async () => (await rows(user, "user")).map((row) => row.split("\n")[0]), { timeout: 30_000 }).toEqual(prompts);
    await expect.poll(async () => (await rows(user, "assistant")).map((reply) => prompts.filter((prompt) => reply.includes(`You asked: “${prompt}”`)).length), { timeout: 30_000 }).toEqual([1, 1, 1]);
    // What the sidebar says of the session is what its header says.
    await user.waitFor("[data-status-text]", "Ready");
    await user.waitFor('[data-session-row="r-notes"]', "Ready");

    // A turn more, then away to another session and back: each turn shows once.
    await send(user, "Fourth turn");
    await expect.poll(async () => (await rows(user, "assistant")).filter((reply) => reply.includes("Type /demo")).length, { timeout: 60_000 }).toBe(4);
    await session(user, "r-login", "Fix the flaky login test");
    await user.waitFor("[data-status-text]", "Completed");
    await session(user, "r-notes", "Tidy the release notes");
    const all = [...prompts, "Fourth turn"];
    await expect.poll(async () => (await rows(user, "user")).map((row) => row.split("\n")[0]), { timeout: 30_000 }).toEqual(all);
    await expect.poll(async () => (await rows(user, "assistant")).map((reply) => all.filter((prompt) => reply.includes(`You asked: “${prompt}”`)).length), { timeout: 30_000 }).toEqual([1, 1, 1, 1]);

    const ended = run;
    ended.interrupt();
    expect(await ended.exited).toBe(0);
    await expectAllEnded(ended);
  });
});
