// The Changes view on its test page in headless Chromium, loading from the control-plane stand-in
// under the product's policy (which here also admits the stand-in's loopback origin).
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { pageOf, startControlPlane, type ControlPlane } from "../../testing/control-plane";
import { WorkspaceSnapshotService } from "../../web/api/gen/mirtolex/workspace/v1/workspace_pb.ts";
import { fixtureSnapshots } from "../../web/gallery/changes-fixture.ts";
import { contentSecurityPolicy } from "../ui/policy";
import { serveFolder, type StaticServer } from "../ui/static-server";

const pages = resolve("dist-changes");
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

interface AxeResult {
  violations: { id: string; impact: string | null; nodes: { target: unknown[] }[] }[];
}

async function seriousViolations(page: Page): Promise<string[]> {
  await page.evaluate(axeSource);
  const result = await page.evaluate(() => (window as unknown as { axe: { run(context: Document): Promise<AxeResult> } }).axe.run(document));
  return result.violations
    .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
    .map((violation) => `${violation.id}: ${violation.nodes.map((node) => JSON.stringify(node.target)).join(", ")}`);
}

const focusedValue = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute("data-value") ?? null);
const currentCard = (page: Page) => page.locator("article[data-current]").getAttribute("aria-label");

describe("the Changes view in Chromium against the stand-in", () => {
  let plane: ControlPlane;
  let server: StaticServer;
  let profile: string;
  let context: BrowserContext;
  let page: Page;
  const consoleErrors: string[] = [];
  let url = "";

  beforeAll(async () => {
    const productPolicy = contentSecurityPolicy(pages);
    let planeOrigin = "";
    server = await serveFolder(pages, () => productPolicy.replace("connect-src ", `connect-src ${planeOrigin} `));
    plane = await startControlPlane({ allowedOrigins: [server.origin] });
    planeOrigin = plane.origin;
    plane.handle(WorkspaceSnapshotService, {
      listWorkspaceSnapshots: (request) => {
        const page = pageOf(fixtureSnapshots(), request);
        return { snapshots: page.items, nextPageToken: page.nextPageToken };
      },
    });
    profile = mkdtempSync(join(tmpdir(), "mzx-chromium-"));
    context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      ignoreHTTPSErrors: true,
      viewport: { width: 1280, height: 900 },
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
    page = context.pages()[0] ?? (await context.newPage());
    page.on("console", (message) => {
      if (message.type() === "error") consoleErrors.push(message.text());
    });
    url = `${server.origin}/changes.html?plane=${encodeURIComponent(plane.origin)}`;
    await page.goto(url);
    await page.getByRole("article", { name: "src/app.ts" }).waitFor();
  });

  afterAll(async () => {
    await context?.close();
    await server?.close();
    await plane?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("loads the snapshot from the stand-in and renders every card without a policy violation", async () => {
    expect(plane.calls.map((call) => call.method)).toContain("ListWorkspaceSnapshots");
    await expect.poll(() => page.getByRole("article").count()).toBe(5);
    await expect.poll(() => page.getByText("Loading diff…").count()).toBe(0);
    await expect.poll(() => page.getByText("Binary file changed").count()).toBe(1);
    await expect.poll(() => page.locator("[data-slot=diff-card]").count()).toBe(3);
    await expect.poll(() => page.getByText("File renamed without line changes").count()).toBe(1);
    await expect.poll(() => page.getByTitle("mzx/tidy-server → main").count()).toBe(1);
    expect(await page.evaluate(() => (window as unknown as { __violations: string[] }).__violations)).toEqual([]);
    expect(consoleErrors).toEqual([]);
  });

  it("moves through the file tree by keyboard and chooses a file with Enter", async () => {
    const tree = page.getByRole("tree", { name: "Files" });
    // The current file is the tree's selection and its one tab stop.
    await tree.locator("[role=treeitem][tabindex='0']").focus();
    await expect.poll(() => focusedValue(page)).toBe("src/app.ts");
    await page.keyboard.press("Home");
    await expect.poll(() => focusedValue(page)).toBe("assets");
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => focusedValue(page)).toBe("assets/logo.png");
    await page.keyboard.press("End");
    await expect.poll(() => focusedValue(page)).toBe("src/app.ts");
    await page.keyboard.press("Home");
    await page.keyboard.press("n");
    await expect.poll(() => focusedValue(page)).toBe("notes");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => focusedValue(page)).toBe("notes/new.txt");
    await page.keyboard.press("Enter");
    await expect.poll(() => currentCard(page)).toBe("notes/new.txt");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => tree.locator("[data-value=notes]").getAttribute("aria-expanded")).toBe("false");
  });

  it("keeps a viewed mark over a reload and moves to the next unviewed file", async () => {
    await page.getByRole("checkbox", { name: "Mark src/app.ts viewed" }).click();
    await page.getByText("1 of 5 viewed").waitFor();
    await page.reload();
    await page.getByText("1 of 5 viewed").waitFor();
    await expect.poll(() => page.getByRole("checkbox", { name: "Mark src/app.ts viewed" }).getAttribute("aria-checked")).toBe("true");
    // A reload starts at the first file again.
    await expect.poll(() => currentCard(page)).toBe("src/app.ts");
    await page.getByRole("button", { name: "Next unviewed" }).click();
    await expect.poll(() => currentCard(page)).toBe("src/util/strings.ts");
    await page.getByRole("checkbox", { name: "Mark docs/readme.md viewed" }).click();
    await page.getByRole("button", { name: "Next unviewed" }).click();
    await expect.poll(() => currentCard(page)).toBe("notes/new.txt");
    await page.getByRole("button", { name: "Next unviewed" }).click();
    await page.getByRole("button", { name: "Next unviewed" }).click();
    // src/app.ts and docs/readme.md are marked: the cycle goes round past them.
    await expect.poll(() => currentCard(page)).toBe("src/util/strings.ts");
    for (const path of ["src/util/strings.ts", "notes/new.txt", "assets/logo.png"]) await page.getByRole("checkbox", { name: `Mark ${path} viewed` }).click();
    await page.getByRole("button", { name: "Next unviewed" }).waitFor({ state: "detached" });
    for (const path of ["src/app.ts", "docs/readme.md", "notes/new.txt", "assets/logo.png", "src/util/strings.ts"]) await page.getByRole("checkbox", { name: `Mark ${path} viewed` }).click();
  });

  it("lays the diff out side by side with Split", async () => {
    const card = page.getByRole("article", { name: "docs/readme.md" });
    expect(await card.locator("[data-deletions]").count()).toBe(0);
    await page.getByRole("group", { name: "Diff layout" }).getByRole("button", { name: "Split" }).click();
    await expect.poll(() => card.locator("[data-deletions]").count()).toBe(1);
    await page.getByRole("group", { name: "Diff layout" }).getByRole("button", { name: "Unified" }).click();
    await expect.poll(() => card.locator("[data-deletions]").count()).toBe(0);
  });

  it("has no serious or critical accessibility violation, the diffs' shadow roots included", async () => {
    // The scan reaches into the renderer's shadow roots, where the code columns are labelled regions.
    const regions = await page.evaluate(() => {
      const hosts = [...document.querySelectorAll("[data-slot=diff-view] *")].filter((element) => element.shadowRoot);
      return hosts.flatMap((host) => [...(host.shadowRoot as ShadowRoot).querySelectorAll("[role=region]")].map((region) => region.getAttribute("aria-label")));
    });
    expect(regions.length).toBe(0); // review cards wrap their lines
    // No line under the pointer: a hover highlight is not what a reader sees at rest.
    await page.mouse.move(0, 0);
    expect(await seriousViolations(page)).toEqual([]);
  });
  it("opens the read-only comment box on a hovered line with its snippet", async () => {
    const card = page.getByRole("article", { name: "src/app.ts" });
    await card.scrollIntoViewIfNeeded();
    const line = card.locator("[data-line]").filter({ hasText: "const host" }).first();
    await line.hover();
    await card.getByRole("button", { name: "Comment on this line" }).click();
    const box = page.locator("[data-slot=comment-box]");
    await box.waitFor();
    await expect.poll(() => box.getByText("src/app.ts:4").count()).toBe(1);
    await expect.poll(() => box.locator("pre").textContent()).toBe('const host = "127.0.0.1";');
    await expect.poll(() => box.getByRole("button", { name: "Add annotation" }).isDisabled()).toBe(true);
    await expect.poll(() => box.getByRole("button", { name: "Add annotation" }).getAttribute("title")).toBe("Available in live sessions");
    await box.getByRole("textbox", { name: "Leave a comment for the agent…" }).fill("x".repeat(600));
    expect((await box.getByRole("textbox").inputValue()).length).toBe(500);
    await box.getByRole("button", { name: "Cancel" }).click();
    await box.waitFor({ state: "detached" });
  });

});
