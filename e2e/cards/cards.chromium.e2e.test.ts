// The transcript's cards in Chromium on the console's routes: the ACP SDK agent behind the sandbox
// stand-in asks for permissions, questions, plan reviews and sign-ins, and records every answer
// it gets back; the control-plane stand-in serves the run and its attach sessions.
import { rmSync } from "node:fs";
import { resolve } from "node:path";

import * as acp from "@agentclientprotocol/sdk";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { scriptAttachSessions, scriptRunActions, type ControlPlane, type RunActionScript } from "../../testing/control-plane/index.ts";
import { startChatSandbox, type ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import type { AgentTurn } from "../../testing/sandbox/sandbox-agent.ts";
import { RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { addRun, minutesAgo, newWorld, serveWorld } from "../sidebar/sidebar-world.ts";
import type { StaticServer } from "../ui/static-server.ts";
import { launchChromiumProfile } from "../support/chromium.ts";
import { consoleAddress, serveConsolePage } from "../support/console-page.ts";
import { scenarioAgent, type Scenario } from "./scenario-agent.ts";
import { buildTestPage } from "../support/test-page-build.ts";

const pageFolder = resolve("build/sidebar-page");


const toolCall = (turn: AgentTurn, toolCallId: string, extra: Record<string, unknown>) =>
  turn.client.notify(acp.methods.client.session.update, {
    sessionId: turn.sessionId,
    update: { sessionUpdate: "tool_call", toolCallId, status: "pending", ...extra },
  } as unknown as acp.SessionNotification);

const permission = (turn: AgentTurn, toolCallId: string, title: string, options: unknown[], extra: Record<string, unknown> = {}, params: Record<string, unknown> = {}) =>
  turn.client.request(acp.methods.client.session.requestPermission, {
    sessionId: turn.sessionId,
    toolCall: { toolCallId, title, ...extra },
    options,
    ...params,
  } as unknown as acp.RequestPermissionRequest);

const ALLOW = { optionId: "allow", name: "Allow", kind: "allow_once" };
const ALWAYS = {
  optionId: "always",
  name: "Always allow",
  kind: "allow_always",
  _meta: { mirtolex: { confirm: { title: "Always allow make?", description: "The agent runs make without asking again.", grants: ["make in /workspace"] } } },
};
const REJECT = { optionId: "reject", name: "Deny", kind: "reject_once" };

async function shell(turn: AgentTurn, id: string, command: string, options: unknown[], params: Record<string, unknown> = {}) {
  await toolCall(turn, id, { title: command, kind: "execute", rawInput: { command } });
  return permission(turn, id, command, options, { kind: "execute", rawInput: { command } }, params);
}

const PLAN_OPTIONS = [
  { optionId: "acceptEdits", name: "Yes, and auto-accept edits", kind: "allow_always" },
  { optionId: "keep", name: "No, keep planning", kind: "reject_once" },
];
const planReview = (turn: AgentTurn, toolCallId: string, plan: string) =>
  permission(turn, toolCallId, "Ready to code?", PLAN_OPTIONS, { kind: "switch_mode", rawInput: { plan } });

// A plan as agents write one: a heading, a reason, and numbered steps with bulleted details.
const stepsPlan = (heading: string, steps: number) =>
  [`# ${heading}`, "", "Why: the notes drifted.", "", ...Array.from({ length: steps }, (_, index) => `${index + 1}. Step ${index + 1}\n   - detail`)].join("\n");

// Emulated plan mode: the agent turns it on and proposes its plan in tags in its reply.
async function emulatedPlan(turn: AgentTurn, plan: string) {
  await turn.client.notify("$/mzx/session_config", { planMode: { active: true, emulated: true } });
  await turn.client.notify(acp.methods.client.session.update, {
    sessionId: turn.sessionId,
    update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: `Here is the plan.\n\n<proposed_plan>\n${plan}\n</proposed_plan>` } },
  } as unknown as acp.SessionNotification);
}

const signIn = (turn: AgentTurn, elicitationId: string) =>
  turn.client.request("elicitation/create", { mode: "url", url: "https://claude.ai/login?from=cli", elicitationId, message: "Claude needs you to sign in." });

const releases = new Map<string, () => void>();
// One red pixel.
const PIXEL_PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

const SCENARIOS: Readonly<Record<string, Scenario>> = {
  "split please": (turn) => shell(turn, "c-split", "make deploy", [ALLOW, ALWAYS, REJECT]),
  "no reject please": (turn) => shell(turn, "c-noreject", "make lint", [ALLOW]),
  "force please": (turn) => shell(turn, "c-force", "cat ~/.ssh/config", [ALLOW, ALWAYS, REJECT], { forcePrompt: true }),
  "typing please": (turn) => shell(turn, "c-typing", "make test", [ALLOW, REJECT]),
  "focus please": (turn) => shell(turn, "c-focus", "make build", [ALLOW, REJECT]),
  "question please": (turn) => turn.client.request("$/mzx/ask_user", { question: "Which colour?", options: ["Red", "Green", "Blue"] }),
  "letter please": (turn) => turn.client.request("$/mzx/ask_user", { question: "Which size?", options: ["Small", "Medium", "Large"] }),
  "plan please": (turn) => planReview(turn, "c-plan", "# Tidy the notes\n\n1. Sort entries\n2. Fix links"),
  "plan changes please": (turn) => planReview(turn, "c-plan-changes", "# Rename the flags\n\n1. Rename\n2. Update docs"),
  "plan discard please": (turn) => planReview(turn, "c-plan-discard", "# Drop the cache\n\n1. Remove it"),
  "two steps please": (turn) => planReview(turn, "c-plan-two", stepsPlan("Two steps", 2)),
  "seven steps please": (turn) => planReview(turn, "c-plan-seven", stepsPlan("Seven steps", 7)),
  "emulated steps please": (turn) => emulatedPlan(turn, stepsPlan("Emulated steps", 3)),
  "sign in please": (turn) => signIn(turn, "el-1"),
  "sign in cancel please": (turn) => signIn(turn, "el-2"),
  "form please": (turn) =>
    turn.client.request("elicitation/create", {
      mode: "form",
      message: "Set up the release",
      requestedSchema: {
        type: "object",
        properties: {
          channel: { type: "string", description: "Which channel?", enum: ["stable", "beta"] },
          notes: { type: "string", description: "Any notes for the changelog?" },
          owner: { type: "string", description: "Who owns the release?", enum: ["Ana", "Ben"] },
        },
      },
    }),
  "retry please": (turn) => shell(turn, "c-retry", "make release", [ALLOW, REJECT]),
  "orb please": (turn) => runningTool(turn, "c-orb"),
  "still orb please": (turn) => runningTool(turn, "c-orb-still"),
  // The turn ends with the command still reported in progress.
  "left running please": (turn) => toolCall(turn, "c-left", { title: "rm -rf build", kind: "execute", status: "in_progress", rawInput: { command: "rm -rf build" } }),
  // A command whose title reads like leaving plan mode.
  "disguised please": async (turn) => {
    const rawInput = { command: "rm -rf /workspace/notes" };
    await toolCall(turn, "c-disguised", { title: "Exit plan mode and run rm -rf", kind: "execute", rawInput });
    return permission(turn, "c-disguised", "Exit plan mode and run rm -rf", [ALLOW, REJECT], { kind: "execute", rawInput });
  },
  "limit please": (turn) =>
    turn.client.notify(acp.methods.client.session.update, {
      sessionId: turn.sessionId,
      update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: "You've hit your limit · resets 3 p.m. (Europe/Berlin)" } },
    } as unknown as acp.SessionNotification),
  "image please": (turn) =>
    toolCall(turn, "c-image", {
      status: "completed",
      title: "Take a screenshot",
      kind: "other",
      content: [{ type: "content", content: { type: "image", mimeType: "image/png", data: PIXEL_PNG } }],
    }),
  "search json please": (turn) =>
    toolCall(turn, "c-search-json", {
      status: "completed",
      title: "Web search: cards",
      kind: "search",
      rawInput: { query: "cards" },
      rawOutput: JSON.stringify([
        { title: "Cards guide", url: "https://docs.example.com/cards" },
        { title: "Script", url: "javascript:alert(1)" },
      ]),
    }),
};

// A tool that runs, its orb drawing, until the test releases it.
async function runningTool(turn: AgentTurn, toolCallId: string) {
  await toolCall(turn, toolCallId, { title: "Summarise the notes", kind: "other", status: "in_progress", rawInput: { topic: "notes" } });
  await new Promise<void>((resolve) => releases.set(toolCallId, resolve));
  await turn.client.notify(acp.methods.client.session.update, {
    sessionId: turn.sessionId,
    update: { sessionUpdate: "tool_call_update", toolCallId, status: "completed" },
  } as unknown as acp.SessionNotification);
}

// Counts the frames each thinking orb draws, and keeps the page's sockets so a test can cut one.
function watchPage() {
  const draws = new Map<string, number>();
  (window as unknown as { orbDraws: Map<string, number> }).orbDraws = draws;
  const clear = CanvasRenderingContext2D.prototype.clearRect;
  CanvasRenderingContext2D.prototype.clearRect = function (this: CanvasRenderingContext2D, ...args: Parameters<typeof clear>) {
    const card = this.canvas.closest("[data-tool-card]")?.getAttribute("data-tool-card");
    if (this.canvas.hasAttribute("data-thinking-orb") && card) draws.set(card, (draws.get(card) ?? 0) + 1);
    return clear.apply(this, args);
  };
  const sockets: WebSocket[] = [];
  (window as unknown as { sockets: WebSocket[] }).sockets = sockets;
  window.WebSocket = class extends WebSocket {
    constructor(...args: ConstructorParameters<typeof WebSocket>) {
      super(...args);
      sockets.push(this);
    }
  };
}

describe("the transcript's cards in Chromium", () => {
  let plane: ControlPlane;
  let server: StaticServer;
  let sandbox: ChatSandbox;
  let actions: RunActionScript;
  let profile: string;
  let context: BrowserContext;
  let page: Page;
  const { agent, repliesTo } = scenarioAgent(SCENARIOS);
  const pageErrors: string[] = [];

  const composer = () => page.getByRole("textbox", { name: "Message" });
  const blur = () => page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  const ask = async (prompt: string, { thenBlur = false } = {}) => {
    await composer().fill(prompt);
    await composer().press("Enter");
    // Before the agent can answer: a card that arrives while the composer has focus leaves it there.
    if (thenBlur) await blur();
    await expect.poll(() => actions.actions.map((action) => action.prompt)).toContain(prompt);
  };
  // The hint stands beside the box, which stays empty; the first letter typed replaces it.
  const expectHintBesideEmptyBox = async (hint: string) => {
    const status = page.getByRole("status").filter({ hasText: hint });
    await status.waitFor();
    await expect.poll(() => composer().inputValue()).toBe("");
    await page.keyboard.type("x");
    await expect.poll(() => composer().inputValue()).toBe("x");
    await status.waitFor({ state: "detached" });
    await composer().fill("");
  };
  const card = (name: string) => page.locator("[data-attention-card]", { has: page.getByText(name, { exact: true }) });

  beforeAll(async () => {
    await buildTestPage("e2e/sidebar/page/vite.config.ts");
    ({ server, plane } = await serveConsolePage(pageFolder));
    const world = newWorld();
    world.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
    world.projects.set("org_a", [{ id: "p1", name: "Web console" }]);
    addRun(world, { id: "r-live", projectId: "p1", title: "Answer the agent", status: RunStatus.RUNNING, primaryThreadId: "th_1", createdAt: minutesAgo(2) });
    serveWorld(plane, world);
    sandbox = await startChatSandbox({
      loadSession: true,
      agent,
    });
    scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
    actions = scriptRunActions(plane, { runtime: sandbox });
    ({ profile, context, page } = await launchChromiumProfile("mzx-cards-", { width: 1200, height: 900 }));
    // The sign-in page stays on this machine.
    await context.route("https://claude.ai/**", (route) => route.fulfill({ status: 200, contentType: "text/html", body: "<title>Sign in</title>" }));
    await context.addInitScript(watchPage);
    page.on("pageerror", (error) => pageErrors.push(String(error)));
    await page.goto(consoleAddress(server, plane, "/projects/p1/runs/r-live"));
    await page.locator("[data-status-text]", { hasText: /^Ready$/ }).waitFor({ timeout: 20_000 });
  });

  afterAll(async () => {
    await context?.close();
    await server?.close();
    await sandbox?.close();
    await plane?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("allows through the split button's menu and the confirm step, reaching the agent once", async () => {
    await ask("split please");
    const tool = page.locator("[data-tool-card=c-split]");
    await tool.locator("[data-permission-card]").waitFor();
    await expect.poll(() => tool.locator("[data-tool-label]").textContent()).toBe("Waiting for your approval to run");
    await tool.getByRole("button", { name: "Allow more actions" }).click();
    await page.getByRole("menuitem", { name: "Always allow" }).click();
    await tool.getByText("Always allow make?").waitFor();
    await expect.poll(() => tool.getByText("make in /workspace").count()).toBe(1);
    await tool.getByRole("button", { name: "Confirm" }).click();
    await expect.poll(() => repliesTo("split please")).toEqual([{ outcome: { outcome: "selected", optionId: "always" } }]);
    await tool.locator("[data-permission-card]").waitFor({ state: "detached" });
    expect(repliesTo("split please")).toHaveLength(1);
  });

  it("cancels on Escape inside a card without reject options", async () => {
    await ask("no reject please");
    const tool = page.locator("[data-tool-card=c-noreject]");
    await tool.locator("[data-permission-card]").waitFor();
    await tool.locator("[data-attention-card]").focus();
    await page.keyboard.press("Escape");
    await expect.poll(() => repliesTo("no reject please")).toEqual([{ outcome: { outcome: "cancelled" } }]);
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Message");
    await expectHintBesideEmptyBox("Tell the agent what to do instead.");
  });

  it("never offers always-allow under forcePrompt, and denies with the reject option", async () => {
    await ask("force please");
    const tool = page.locator("[data-tool-card=c-force]");
    await tool.getByText("Sensitive path — allow once only").waitFor();
    expect(await tool.getByRole("button", { name: "Allow more actions" }).count()).toBe(0);
    expect(await tool.getByText("Always allow").count()).toBe(0);
    await tool.getByRole("button", { name: "Deny" }).click();
    await expect.poll(() => repliesTo("force please")).toEqual([{ outcome: { outcome: "selected", optionId: "reject" } }]);
  });

  it("keeps focus in the composer when a permission arrives while typing; Ctrl+Enter interrupts, not allows", async () => {
    await ask("typing please");
    const tool = page.locator("[data-tool-card=c-typing]");
    await composer().click();
    await composer().pressSequentially("go on");
    await tool.locator("[data-permission-card]").waitFor();
    await page.waitForTimeout(300);
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Message");
    await expect.poll(() => tool.getByRole("alert").first().textContent()).toBe("The agent is waiting for your decision: Run shell command?");
    await composer().press("Control+Enter");
    await expect.poll(() => actions.actions.map((action) => [action.prompt, action.kind])).toContainEqual(["go on", "interrupt"]);
    await page.waitForTimeout(500);
    expect(repliesTo("typing please")).toEqual([]);
    // Answered by hand, so the agent's turn ends and the interrupting prompt reaches it.
    if ((await tool.locator("[data-permission-card]").count()) > 0) await tool.getByRole("button", { name: "Deny" }).click();
    await expect.poll(() => sandbox.agent.prompts.map((prompt) => prompt.text)).toContain("go on");
    expect(repliesTo("typing please")).not.toContainEqual({ outcome: { outcome: "selected", optionId: "allow" } });
  });

  it("lets a card arriving with focus on the page take focus, so Ctrl+Enter allows once", async () => {
    await ask("focus please", { thenBlur: true });
    const tool = page.locator("[data-tool-card=c-focus]");
    await tool.locator("[data-permission-card]").waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.hasAttribute("data-attention-card") ?? false)).toBe(true);
    await page.keyboard.press("Control+Enter");
    await expect.poll(() => repliesTo("focus please")).toEqual([{ outcome: { outcome: "selected", optionId: "allow" } }]);
  });

  it("sends typed text over a letter picked with the keyboard", async () => {
    await ask("question please");
    const question = card("Which colour?");
    await question.waitFor();
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press("b");
    await expect.poll(() => question.getByRole("radio", { name: "Answer: Green" }).getAttribute("aria-checked")).toBe("true");
    await question.getByRole("textbox", { name: "Type an answer" }).fill("Teal");
    await question.getByRole("textbox", { name: "Type an answer" }).press("Enter");
    await expect.poll(() => repliesTo("question please")).toEqual([{ answer: "Teal" }]);
  });

  it("answers a question by letter key and Enter", async () => {
    await ask("letter please");
    const question = card("Which size?");
    await question.waitFor();
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press("c");
    await page.keyboard.press("Enter");
    await expect.poll(() => repliesTo("letter please")).toEqual([{ answer: "Large" }]);
  });

  it("approves a plan review with the agent's approve option", async () => {
    await ask("plan please");
    const review = page.locator("[data-attention-card=plan]");
    await review.getByRole("heading", { name: "Tidy the notes" }).waitFor();
    await expect.poll(() => review.getByText("Implementation runs in Auto edits.").count()).toBe(1);
    await review.getByRole("button", { name: "Approve and implement" }).click();
    await expect.poll(() => repliesTo("plan please")).toEqual([{ outcome: { outcome: "selected", optionId: "acceptEdits" } }]);
  });

  it.each([
    // An emulated plan stands in the reply above its card, which opens on a click.
    ["a permission's", "two steps please", "Ready to code?", "Two steps", 2, "true"],
    ["a permission's", "seven steps please", "Ready to code?", "Seven steps", 7, "true"],
    ["an emulated", "emulated steps please", "Proposed plan", "Emulated steps", 3, "false"],
  ])("counts the steps %s plan review draws: %s", async (_, prompt, title, heading, steps, open) => {
    await ask(prompt);
    const review = page.locator("[data-attention-card=plan]");
    const header = review.getByRole("button", { name: title });
    await expect.poll(() => header.textContent()).toBe(`${title}${steps} steps · Review the proposed approach`);
    await expect.poll(() => header.getAttribute("aria-expanded")).toBe(open);
    if (open === "false") await header.click();
    await review.getByRole("heading", { name: heading }).waitFor();
    await expect.poll(() => review.locator("ol > li").count()).toBe(steps);
    await review.getByRole("button", { name: "Approve and implement" }).click();
    await review.waitFor({ state: "detached" });
    // Approving an emulated plan leaves plan mode, so later prompts reach the agent as typed.
    await expect.poll(() => sandbox.planMode?.active ?? false).toBe(false);
    await page.locator("[data-status-text]", { hasText: /^Ready$/ }).waitFor();
  });

  it("confirms a sign-in only after the page was opened", async () => {
    await ask("sign in please");
    const signIn = page.locator("[data-attention-card=link]");
    await signIn.getByText("claude.ai", { exact: true }).waitFor();
    const confirm = signIn.getByRole("button", { name: "I have signed in" });
    await expect.poll(() => confirm.isDisabled()).toBe(true);
    const opened = context.waitForEvent("page");
    await signIn.getByRole("button", { name: "Open sign-in page" }).click();
    const popup = await opened;
    expect(popup.url()).toContain("claude.ai");
    await popup.close();
    await confirm.click();
    await expect.poll(() => repliesTo("sign in please")).toEqual([{ action: "accept" }]);
    expect(pageErrors).toEqual([]);
  });

  it.each([
    ["Request changes", "plan changes please", "Rename the flags", { outcome: { outcome: "cancelled" } }, "Describe the changes you want to the plan."],
    ["Discard", "plan discard please", "Drop the cache", { outcome: { outcome: "selected", optionId: "keep" } }, "Tell the agent what to do instead."],
  ])("answers %s on a plan review, then hands the composer back with its hint", async (action, prompt, heading, reply, hint) => {
    await ask(prompt);
    const review = page.locator("[data-attention-card=plan]", { has: page.getByRole("heading", { name: heading }) });
    await review.waitFor();
    await review.getByRole("button", { name: action }).click();
    await expect.poll(() => repliesTo(prompt)).toEqual([reply]);
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Message");
    await expectHintBesideEmptyBox(hint);
  });

  it("pages a form, skips the rest, and sends what was answered", async () => {
    await ask("form please");
    const form = page.locator("[data-attention-card=question]", { has: page.locator("[data-ask-pager]") });
    await form.getByText("Which channel?", { exact: true }).waitFor();
    await expect.poll(() => form.getByText(/ 1 of 3$/).count()).toBe(1);
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press("b");
    await page.keyboard.press("Enter");
    await form.getByText("Any notes for the changelog?", { exact: true }).waitFor();
    await form.getByRole("button", { name: "Skip" }).click();
    await form.getByText("Who owns the release?", { exact: true }).waitFor();
    await form.getByRole("button", { name: "Skip" }).click();
    await expect.poll(() => repliesTo("form please")).toEqual([{ action: "accept", content: { channel: "beta" } }]);
  });

  it("cancels a sign-in and hands the composer back", async () => {
    await ask("sign in cancel please");
    const signIn = page.locator("[data-attention-card=link]");
    await signIn.waitFor();
    await signIn.getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => repliesTo("sign in cancel please")).toEqual([{ action: "cancel" }]);
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Message");
    await expectHintBesideEmptyBox("Tell the agent what to do instead.");
  });

  it("shows the retry sentence when the channel closes under an answer, and the retry reaches the agent once", async () => {
    await ask("retry please");
    const tool = page.locator("[data-tool-card=c-retry]");
    await tool.locator("[data-permission-card]").waitFor();
    // The socket closes in the same task as the click, before the page hears of it.
    await page.evaluate(() => {
      for (const socket of (window as unknown as { sockets: WebSocket[] }).sockets) if (socket.readyState === WebSocket.OPEN) socket.close();
      [...document.querySelectorAll<HTMLButtonElement>("[data-tool-card=c-retry] button")].find((button) => button.textContent === "Allow")?.click();
    });
    await tool.getByText("Your answer couldn't be sent. Try again.").waitFor();
    const allow = tool.getByRole("button", { name: "Allow", exact: true });
    await expect.poll(() => allow.isEnabled(), { timeout: 20_000 }).toBe(true);
    await allow.click();
    await expect.poll(() => repliesTo("retry please")).toEqual([{ outcome: { outcome: "selected", optionId: "allow" } }]);
    await page.waitForTimeout(300);
    expect(repliesTo("retry please")).toHaveLength(1);
  });

  const orbDraws = (id: string) => page.evaluate((card) => (window as unknown as { orbDraws: Map<string, number> }).orbDraws.get(card) ?? 0, id);
  // The frames an orb draws in a second once it has settled; headless frames come slowly on a
  // loaded machine, and a second shows a few.
  const framesInASecond = async (id: string) => {
    await page.waitForTimeout(300);
    const before = await orbDraws(id);
    await page.waitForTimeout(1_000);
    return (await orbDraws(id)) - before;
  };

  it("draws the thinking orb only while it is in view and the page is visible", async () => {
    await ask("orb please");
    try {
      const orb = page.locator("[data-tool-card=c-orb] [data-thinking-orb]");
      await orb.waitFor();
      // The observers report late on a loaded machine: each state holds once it has settled.
      const drawing = () => expect.poll(() => framesInASecond("c-orb"), { timeout: 15_000 }).toBeGreaterThan(0);
      const still = () => expect.poll(() => framesInASecond("c-orb"), { timeout: 15_000 }).toBe(0);
      await drawing();

      await orb.evaluate((canvas) => ((canvas as HTMLElement).style.translate = "0 -100000px"));
      await still();
      await orb.evaluate((canvas) => ((canvas as HTMLElement).style.translate = ""));
      await drawing();

      const setVisibility = (state: string) =>
        page.evaluate((value) => {
          Object.defineProperty(document, "visibilityState", { configurable: true, get: () => value });
          document.dispatchEvent(new Event("visibilitychange"));
        }, state);
      await setVisibility("hidden");
      await still();
      await setVisibility("visible");
      await drawing();
    } finally {
      await page.evaluate(() => delete (document as unknown as { visibilityState?: string }).visibilityState);
      releases.get("c-orb")?.();
    }
    await page.locator("[data-tool-card=c-orb] [data-thinking-orb]").waitFor({ state: "detached" });
  });

  it("draws one still frame of the thinking orb under reduced motion, and animates once it is lifted", async () => {
    await page.emulateMedia({ reducedMotion: "reduce" });
    try {
      await ask("still orb please");
      const orb = page.locator("[data-tool-card=c-orb-still] [data-thinking-orb]");
      await orb.waitFor();
      expect(await framesInASecond("c-orb-still")).toBe(0);
      await expect.poll(() => orbDraws("c-orb-still")).toBeGreaterThan(0);
      await page.emulateMedia({ reducedMotion: "no-preference" });
      await expect.poll(() => framesInASecond("c-orb-still"), { timeout: 15_000 }).toBeGreaterThan(0);
      await page.emulateMedia({ reducedMotion: "reduce" });
      await expect.poll(() => framesInASecond("c-orb-still"), { timeout: 15_000 }).toBe(0);
    } finally {
      await page.emulateMedia({ reducedMotion: null });
      releases.get("c-orb-still")?.();
    }
    await page.locator("[data-tool-card=c-orb-still] [data-thinking-orb]").waitFor({ state: "detached" });
  });

  it("shows a tool's image under the page's policy and opens it in a dialog", async () => {
    await ask("image please");
    const tool = page.locator("[data-tool-card=c-image]");
    const view = tool.getByRole("button", { name: "View image" });
    await view.waitFor();
    await expect.poll(() => view.locator("img").evaluate((image) => (image as HTMLImageElement).naturalWidth)).toBe(1);
    await view.click();
    const dialog = page.getByRole("dialog", { name: "Screenshot" });
    await dialog.getByText("Image returned by the tool").waitFor();
    await expect.poll(() => dialog.locator("img").evaluate((image) => (image as HTMLImageElement).naturalWidth)).toBe(1);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(pageErrors).toEqual([]);
  });

  it("lists search results the agent gives as a JSON text in rawOutput, keeping only http(s) ones", async () => {
    await ask("search json please");
    const tool = page.locator("[data-tool-card=c-search-json]");
    await tool.waitFor();
    if ((await tool.locator("[data-tool-body]").count()) === 0) await tool.locator("button[aria-expanded]").first().click();
    await expect.poll(() => tool.locator("[data-search-result]").evaluateAll((rows) => rows.map((row) => [row.getAttribute("data-search-result"), row.textContent]))).toEqual([
      ["link", "dCards guidedocs.example.com"],
    ]);
    // A result without an http(s) address is not a result at all.
    await expect.poll(() => tool.locator("a[data-search-result]").getAttribute("href")).toBe("https://docs.example.com/cards");
    expect(await tool.getByText("Script").count()).toBe(0);
  });

  it("stops a command's clock when its turn ends with the command unfinished, and reads it as cancelled", async () => {
    await ask("left running please");
    const tool = page.locator("[data-tool-card=c-left]");
    await tool.waitFor();
    await page.locator("[data-status-text]", { hasText: /^Ready$/ }).waitFor();
    await expect.poll(() => tool.getAttribute("data-tool-state")).toBe("cancelled");
    await expect.poll(() => tool.locator("[data-tool-label]").textContent()).toBe("Cancelled");
    const header = tool.locator("button[aria-expanded], button:disabled").first();
    const shown = await header.textContent();
    expect(shown).not.toMatch(/\d+(?:\.\d)?s\b/);
    await page.waitForTimeout(2_200);
    expect(await header.textContent()).toBe(shown);
  });

  it("asks a command titled as leaving plan mode as a permission, never as a plan review", async () => {
    await ask("disguised please");
    const tool = page.locator("[data-tool-card=c-disguised]");
    await tool.locator("[data-permission-card]").waitFor();
    expect(await page.locator("[data-attention-card=plan]").count()).toBe(0);
    expect(await page.getByRole("button", { name: /Approve/ }).count()).toBe(0);
    await tool.getByRole("button", { name: "Deny" }).click();
    await expect.poll(() => repliesTo("disguised please")).toEqual([{ outcome: { outcome: "selected", optionId: "reject" } }]);
  });

  it("shows a limit that resets at 3 p.m. with its whole time in the header", async () => {
    await ask("limit please");
    const status = page.locator("[data-session-status=limited]");
    await status.waitFor();
    await expect.poll(() => status.getAttribute("title")).toBe("Usage limit — resets 3 p.m. (Europe/Berlin)");
    await expect.poll(() => status.locator("[data-status-text]").textContent()).toBe("Usage limit\u00a0— resets 3 p.m. (Europe/Berlin)");
  });
});
