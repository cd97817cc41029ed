// Delegated tasks in the real shell (WebKitGTK under Xvfb, the shipped policy): the ACP SDK agent,
// reached over wss through a TLS front, names a task in its tool output; the task's https pull
// request opens in the desktop's default browser (a test browser that records each URL) through
// the shell's validated opener, and the URLs the page refuses stay plain text.
import * as acp from "@agentclientprotocol/sdk";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { DelegatedTaskStatus } from "../../web/api/gen/mirtolex/run/v1/delegation_pb.ts";
import { RunService } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { scenarioAgent } from "../cards/scenario-agent.ts";
import { minutesAgo } from "../sidebar/sidebar-world.ts";
import { realClickUntilReached, settledCentre, shellWindow, xdotool } from "../sidebar/world-shell.ts";
import { openedUrls, type BrowserSetup } from "../signin/desktop-setup.ts";
import { pageOrigin } from "../support/page-pointer.ts";
import { poll } from "../support/poll.ts";
import type { RunningShell } from "../support/shell.ts";
import { driverUrlOf, press } from "../ui/webdriver-keys.ts";
import { openLiveSessionInShell, startLiveSessionWorld, type LiveSessionWorld } from "./live-session-world.ts";

const TASK = "dtk_0123456789abcdef";
const CHILD = "run_fedcba9876543210";
const PULL_REQUEST = "https://github.com/acme/api/pull/7";
const PUBLICATIONS: ReadonlyArray<readonly [repository: string, url: string]> = [
  ["acme/api", PULL_REQUEST],
  ["acme/creds", "https://user:secret@github.com/acme/creds/pull/8"],
  ["acme/plain", "http://github.com/acme/plain/pull/9"],
  ["acme/script", "javascript:alert(1)"],
];

describe("delegated tasks in the real shell", () => {
  let live: LiveSessionWorld | undefined;
  let browser: BrowserSetup;
  let shell: RunningShell | undefined;
  const { agent } = scenarioAgent({
    "delegate please": (turn) =>
      turn.client.notify(acp.methods.client.session.update, {
        sessionId: turn.sessionId,
        update: {
          sessionUpdate: "tool_call",
          toolCallId: "d-1",
          title: "mcp__mzx-orchestrate__delegate_task",
          kind: "other",
          status: "completed",
          rawOutput: `Delegated.\nmirtolex-delegated-task:${TASK}:${CHILD}`,
        },
      } as unknown as acp.SessionNotification),
  });

  const run = <T>(script: string, args: unknown[] = []) => shell!.session.execute<T>(script, args);
  const until = (script: string, what: string, args: unknown[] = [], timeoutMs = 20_000) =>
    poll(async () => ((await run<unknown>(script, args).catch(() => null)) ? true : undefined), what, timeoutMs);
  const keys = (chord: string) => press(driverUrlOf(shell!.driver.spawnargs), shell!.session.id, chord);

  /** Moves the real pointer in small steps, as a hand does, so every element on the way sees it. */
  async function glide(from: readonly [number, number], to: readonly [number, number], steps = 12) {
    const window = shellWindow();
    const [left, top] = await pageOrigin(run, window);
    for (let step = 0; step <= steps; step += 1) {
      const x = Math.round(from[0] + ((to[0] - from[0]) * step) / steps);
      const y = Math.round(from[1] + ((to[1] - from[1]) * step) / steps);
      xdotool("mousemove", "--window", window, "--sync", String(left + x), String(top + y));
    }
  }

  beforeAll(async () => {
    live = await startLiveSessionWorld("Split the work", agent);
    const { world } = live;
    world.plane.handle(RunService, {
      listDelegatedTasks: (request) => ({
        tasks:
          request.runId === "r-live"
            ? [
                {
                  taskId: TASK,
                  childRunId: CHILD,
                  parentRunId: "r-live",
                  title: "Port the parser",
                  harness: "codex",
                  model: "gpt-5",
                  status: DelegatedTaskStatus.COMPLETED,
                  summary: "Ported.",
                  publications: PUBLICATIONS.map(([repository, pullRequestUrl], index) => ({
                    repository,
                    branch: "port",
                    pullRequestNumber: BigInt(7 + index),
                    pullRequestUrl,
                    status: "open",
                  })),
                  createdAt: minutesAgo(2),
                  completedAt: minutesAgo(1),
                },
              ]
            : [],
      }),
    });
    ({ browser, shell } = await openLiveSessionInShell(world));
  });

  afterAll(async () => {
    await shell?.close();
    await live?.close();
  });

  it("opens the https pull request in the system browser from the details card, and leaves refused URLs as plain text", async () => {
    await run("document.querySelector('textarea[aria-label=\"Message\"]').focus(); return null");
    await keys("delegate please");
    await keys("Enter");
    const title = `[data-task-row="${TASK}"] [data-task-title]`;
    await until("return document.querySelector(arguments[0])?.textContent === 'Port the parser'", "the task's row", [title], 60_000);

    // The list shows once its first jump to the end has run its frames, which come slowly here.
    await until("return document.querySelector(arguments[0]).checkVisibility({ visibilityProperty: true })", "the transcript shown", [title], 90_000);
    // What the turn's end adds below the row moves it, and the card closes when its title moves
    // out from under the pointer.
    await until("return document.querySelector('[data-status-text]')?.textContent === 'Ready'", "the turn's end", [], 60_000);

    // Hovering the title opens the card; the pointer then travels down to the link inside it.
    const start = await settledCentre(run, title);
    await glide([start[0] - 40, start[1]], start);
    await until("return Boolean(document.querySelector('[data-task-details]'))", "the details card");
    const link = `[data-task-details] a[data-publication=link]`;
    await expect.poll(() => run<string[]>("return [...document.querySelectorAll(arguments[0])].map((a) => a.getAttribute('href'))", [link])).toEqual([PULL_REQUEST]);
    await expect.poll(() => run<string[]>("return [...document.querySelectorAll('[data-task-details] [data-publication=text]')].map((line) => [line.tagName, line.textContent].join(' '))")).toEqual([
      "DIV Published acme/creds#8",
      "DIV Published acme/plain#9",
      "DIV Published acme/script#10",
    ]);
    expect(await run<number>("return document.querySelectorAll('a[href^=\"javascript:\"], a[href^=\"http:\"], a[href*=\"@\"]').length")).toBe(0);

    const target = await run<[number, number]>(
      "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]",
      [link],
    );
    await glide(start, target);
    // Scrolling the transcript would move the title from under the card and close it.
    await realClickUntilReached(run, "[data-task-details] [data-publication=text]", { scroll: false });
    await realClickUntilReached(run, link, { scroll: false });
    await poll(async () => (openedUrls(browser).length > 0 ? true : undefined), "the browser opened");
    // The page stays where it was: the shell took the click, not a navigation or a new window.
    await expect.poll(() => run<boolean>(`return Boolean(document.querySelector('[data-task-row="${TASK}"]'))`)).toBe(true);
    await new Promise((settle) => setTimeout(settle, 500));
    expect(openedUrls(browser)).toEqual([PULL_REQUEST]);
  }, 180_000);
});
