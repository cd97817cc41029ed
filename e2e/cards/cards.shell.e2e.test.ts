// The transcript's cards in the real shell (WebKitGTK under Xvfb, the shipped policy): the ACP SDK
// agent behind the sandbox stand-in, reached over wss through a TLS front, asks for permissions
// that real key presses answer, and its search results open in the desktop's default browser
// (a test browser that records each URL) through the shell's validated opener.
import * as acp from "@agentclientprotocol/sdk";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import type { AgentTurn } from "../../testing/sandbox/sandbox-agent.ts";
import { openLiveSessionInShell, startLiveSessionWorld, type LiveSessionWorld } from "../session/live-session-world.ts";
import { realClick as clickAt, realClickUntilReached, realKeys } from "../sidebar/world-shell.ts";
import { openedUrls, type BrowserSetup } from "../signin/desktop-setup.ts";
import { poll } from "../support/poll.ts";
import type { RunningShell } from "../support/shell.ts";
import { driverUrlOf, press } from "../ui/webdriver-keys.ts";
import { scenarioAgent, type Scenario } from "./scenario-agent.ts";

const HTTPS_RESULT = "https://docs.example.com/cards?from=search";
const HTTP_RESULT = "http://plain.example.com/page";

const ALLOW = { optionId: "allow", name: "Allow", kind: "allow_once" };
const REJECT = { optionId: "reject", name: "Deny", kind: "reject_once" };

async function shellCommand(turn: AgentTurn, toolCallId: string, command: string) {
  await turn.client.notify(acp.methods.client.session.update, {
    sessionId: turn.sessionId,
    update: { sessionUpdate: "tool_call", toolCallId, status: "pending", title: command, kind: "execute", rawInput: { command } },
  } as unknown as acp.SessionNotification);
  return turn.client.request(acp.methods.client.session.requestPermission, {
    sessionId: turn.sessionId,
    toolCall: { toolCallId, title: command, kind: "execute", rawInput: { command } },
    options: [ALLOW, REJECT],
  } as unknown as acp.RequestPermissionRequest);
}

const SCENARIOS: Readonly<Record<string, Scenario>> = {
  "allow please": (turn) => shellCommand(turn, "c-allow", "make build"),
  "deny please": (turn) => shellCommand(turn, "c-deny", "make deploy"),
  "search please": (turn) =>
    turn.client.notify(acp.methods.client.session.update, {
      sessionId: turn.sessionId,
      update: {
        sessionUpdate: "tool_call",
        toolCallId: "c-search",
        status: "completed",
        title: "Web search: cards",
        kind: "search",
        rawInput: { query: "cards" },
        content: [{ type: "content", content: { type: "text", text: JSON.stringify([
          { title: "Cards guide", url: HTTPS_RESULT },
          { title: "Plain page", url: HTTP_RESULT },
          { title: "Script", url: "javascript:alert(1)" },
        ]) } }],
      },
    } as unknown as acp.SessionNotification),
};

describe("the transcript's cards in the real shell", () => {
  let live: LiveSessionWorld | undefined;
  let browser: BrowserSetup;
  let shell: RunningShell | undefined;
  const { agent, repliesTo } = scenarioAgent(SCENARIOS);

  const run = <T>(script: string, args: unknown[] = []) => shell!.session.execute<T>(script, args);
  const until = (script: string, what: string, args: unknown[] = [], timeoutMs = 20_000) =>
    poll(async () => ((await run<unknown>(script, args).catch(() => null)) ? true : undefined), what, timeoutMs);
  const keys = (chord: string) => press(driverUrlOf(shell!.driver.spawnargs), shell!.session.id, chord);

  async function ask(prompt: string) {
    await until("return document.querySelector('[data-status-text]')?.textContent === 'Ready'", "the session Ready", [], 30_000);
    await run("document.querySelector('textarea[aria-label=\"Message\"]').focus(); return null");
    // A denied card leaves its hint in the composer: typing replaces it.
    await keys("Control+a");
    await keys(prompt);
    await keys("Enter");
    await poll(async () => (live!.sandbox.agent.prompts.some((sent) => sent.text === prompt) ? true : undefined), `the prompt "${prompt}" at the agent`);
  }

  /** Focuses the card, as when it arrives with focus on the page. */
  async function focusCard(toolCallId: string) {
    const card = `[data-tool-card="${toolCallId}"] [data-permission-card] [data-attention-card]`;
    await until("return Boolean(document.querySelector(arguments[0]))", `the permission card of ${toolCallId}`, [card]);
    // The list shows once its first jump to the end has run its frames, which come slowly here.
    await until("return document.querySelector(arguments[0]).checkVisibility({ visibilityProperty: true })", "the transcript shown", [card], 60_000);
    await run("document.querySelector(arguments[0]).focus(); return null", [card]);
    await until("return document.activeElement === document.querySelector(arguments[0])", `focus on the card of ${toolCallId}`, [card]);
  }

  const realClick = (selector: string) => clickAt(run, selector);
  const clickUntilReached = (selector: string) => realClickUntilReached(run, selector);

  beforeAll(async () => {
    live = await startLiveSessionWorld("Answer the agent", agent);
    const { world } = live;
    ({ browser, shell } = await openLiveSessionInShell(world));
  });

  afterAll(async () => {
    await shell?.close();
    await live?.close();
  });

  it.each([
    ["allow please", "c-allow", "ctrl+Return", { outcome: { outcome: "selected", optionId: "allow" } }],
    ["deny please", "c-deny", "Escape", { outcome: { outcome: "selected", optionId: "reject" } }],
  ])("answers a permission card with real keys: %s by %s", async (prompt, toolCallId, key, reply) => {
    await ask(prompt);
    await focusCard(toolCallId);
    realKeys(key);
    await poll(async () => (repliesTo(prompt).length > 0 ? true : undefined), `the agent's answer to "${prompt}"`);
    await until(`return !document.querySelector('[data-tool-card="${toolCallId}"] [data-permission-card]')`, "the card answered");
    expect(repliesTo(prompt)).toEqual([reply]);
  });

  it("opens an https search result in the system browser, and refuses an http one", async () => {
    await ask("search please");
    await until("return document.querySelector('[data-tool-card=c-search] button[aria-expanded]')?.checkVisibility({ visibilityProperty: true })", "the search card shown", [], 60_000);
    // The card may still open by itself as the row settles: open it only while it shows closed.
    await poll(async () => {
      if ((await run<number>("return document.querySelectorAll('[data-tool-card=c-search] [data-search-result]').length")) === 2) return true;
      if (await run<boolean>("return document.querySelector('[data-tool-card=c-search] button[aria-expanded]').getAttribute('aria-expanded') === 'false'"))
        await realClick("[data-tool-card=c-search] button[aria-expanded]");
      await new Promise((settle) => setTimeout(settle, 1_000));
      return undefined;
    }, "the search results", 30_000);
    expect(await run<number>("return document.querySelectorAll('[data-tool-card=c-search] a[href^=\"javascript:\"]').length")).toBe(0);

    // The growing transcript can still move the row: each click is repeated until one reaches it.
    await clickUntilReached(`[data-tool-card=c-search] a[data-search-result=link][href="${HTTP_RESULT}"]`);
    await until("return document.body.textContent.includes(\"Only https links can be opened, and this one is 'http'.\")", "the opener's refusal");
    expect(openedUrls(browser)).toEqual([]);
    await clickUntilReached(`[data-tool-card=c-search] a[data-search-result=link][href="${HTTPS_RESULT}"]`);
    await poll(async () => (openedUrls(browser).length > 0 ? true : undefined), "the browser opened", 20_000);
    // The page stays where it was: the shell took the click, not a navigation or a new window.
    await expect.poll(() => run<boolean>("return Boolean(document.querySelector('[data-tool-card=c-search]'))")).toBe(true);
    await new Promise((settle) => setTimeout(settle, 500));
    expect(openedUrls(browser)).toEqual([HTTPS_RESULT]);
  });
});
