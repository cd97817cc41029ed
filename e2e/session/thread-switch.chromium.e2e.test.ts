// Switching sessions in Chromium on the console's routes: once the sidebar has switched to another
// session, nothing holds the first one's view any more. WeakRefs on its rows, their React fibres
// and the records those carry must all be empty after a forced collection; the same probes on the
// session still shown must stay, so the probes do see what a view holds.
import { rmSync } from "node:fs";
import { resolve } from "node:path";

import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { scriptThreadHistories, type ControlPlane } from "../../testing/control-plane/index.ts";
import { RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { addRun, minutesAgo, newWorld, serveWorld } from "../sidebar/sidebar-world.ts";
import type { StaticServer } from "../ui/static-server.ts";
import { launchChromiumProfile } from "../support/chromium.ts";
import { consoleAddress, serveConsolePage } from "../support/console-page.ts";
import { buildTestPage } from "../support/test-page-build.ts";

const pageFolder = resolve("build/sidebar-page");
const TURNS = 300;

const turns = (tag: string) =>
  Array.from({ length: TURNS }, (_, index) => ({
    prompt: `Prompt ${tag}${index}`,
    reply: `Reply ${tag}${index}`,
    blocks: [
      { kind: "text" as const, text: `Reply ${tag}${index}` },
      ...(index % 3 === 0 ? [{ kind: "tool" as const, toolCallId: `call_${tag}_${index}`, title: "rg -n needle", toolKind: "search", status: "completed" }] : []),
    ],
    stopReason: "end_turn",
  }));

/** WeakRefs on the rows on screen, their fibres up to six levels and the objects their props hold. */
function takeProbes(name: string): number {
  const refs: WeakRef<object>[] = [];
  for (const row of document.querySelectorAll("[data-chat-row]")) {
    refs.push(new WeakRef(row));
    const key = Object.keys(row).find((candidate) => candidate.startsWith("__reactFiber$"));
    let fiber = key ? (row as unknown as Record<string, { return: unknown; memoizedProps: unknown } | null>)[key] : null;
    for (let depth = 0; fiber && depth < 6; depth += 1, fiber = fiber.return as typeof fiber) {
      refs.push(new WeakRef(fiber));
      const props = fiber.memoizedProps;
      if (props && typeof props === "object") for (const value of Object.values(props)) if (value && typeof value === "object") refs.push(new WeakRef(value));
    }
  }
  (window as unknown as Record<string, WeakRef<object>[]>)[name] = refs;
  return refs.length;
}

let plane: ControlPlane;
let server: StaticServer;
let profile: string;
let context: BrowserContext;
let page: Page;

const live = (name: string) => page.evaluate((probes) => (window as unknown as Record<string, WeakRef<object>[]>)[probes]!.filter((ref) => ref.deref() !== undefined).length, name);

async function collect(): Promise<void> {
  const cdp = await context.newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.detach();
}

async function showRun(runId: string, text: string): Promise<void> {
  await page.locator(`[data-session-row="${runId}"] a`).click();
  await page.locator(`[data-slot="session-view"][data-run-id="${runId}"] [data-chat-row]`, { hasText: text }).first().waitFor();
  await expect.poll(() => page.locator("[data-transcript-list][aria-busy]").count()).toBe(0);
}

beforeAll(async () => {
  await buildTestPage("e2e/sidebar/page/vite.config.ts");
  ({ server, plane } = await serveConsolePage(pageFolder));
  const world = newWorld();
  world.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
  world.projects.set("org_a", [{ id: "p1", name: "Web console" }]);
  addRun(world, { id: "r-a", projectId: "p1", title: "First session", status: RunStatus.SUCCEEDED, primaryThreadId: "th_a", createdAt: minutesAgo(30) });
  addRun(world, { id: "r-b", projectId: "p1", title: "Second session", status: RunStatus.SUCCEEDED, primaryThreadId: "th_b", createdAt: minutesAgo(40) });
  serveWorld(plane, world);
  scriptThreadHistories(plane, [
    { runId: "r-a", threadId: "th_a", turns: { finishedTurns: turns("a") } },
    { runId: "r-b", threadId: "th_b", turns: { finishedTurns: turns("b") } },
  ]);
  ({ profile, context, page } = await launchChromiumProfile("mzx-thread-switch-", { width: 1200, height: 800 }));
  await page.goto(consoleAddress(server, plane, "/projects/p1"));
}, 180_000);

afterAll(async () => {
  await context?.close();
  await server?.close();
  await plane?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

describe("switching sessions in the sidebar", () => {
  it("leaves the session switched away from collectable, back and forth", async () => {
    for (let round = 0; round < 3; round += 1) {
      await showRun("r-a", `Reply a${TURNS - 1}`);
      expect(await page.evaluate(takeProbes, "left")).toBeGreaterThan(20);
      await showRun("r-b", `Reply b${TURNS - 1}`);
      expect(await page.evaluate(takeProbes, "shown")).toBeGreaterThan(20);
      await collect();
      expect(await live("left")).toBe(0);
      // The session on screen keeps its rows: the probes see what a view holds.
      expect(await live("shown")).toBeGreaterThan(20);
    }
  });
});
