// The composer's selectors on their test page in headless Chromium under the product's policy:
// model picks drive the real session controller against the sandbox stand-in, the search field
// threshold, favourites across two pages, and the effort glow's fallback and frame loop.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { scriptAttachSessions } from "../../testing/control-plane/attach-sessions";
import { startControlPlane, type ControlPlane } from "../../testing/control-plane/control-plane";
import { startChatSandbox, type ChatSandbox } from "../../testing/sandbox/chat-sandbox";
import { contentSecurityPolicy } from "../ui/policy";
import { serveFolder, type StaticServer } from "../ui/static-server";
import { buildTestPage } from "../support/test-page-build.ts";

const pageFolder = resolve("build/selectors-page");

const MODELS = [
  { value: "claude-sonnet-4-5", name: "Sonnet 4.5" },
  { value: "claude-opus-4-5", name: "Opus 4.5" },
  { value: "auto", name: "Auto" },
];

function configOptions(model: string, effort: string) {
  return [
    { id: "model", name: "Model", category: "model", type: "select", currentValue: model, options: MODELS },
    {
      id: "reasoning",
      name: "Reasoning",
      category: "thought_level",
      type: "select",
      currentValue: effort,
      options: [
        { value: "low", name: "Low" },
        { value: "medium", name: "Medium" },
        { value: "high", name: "High" },
      ],
    },
  ];
}

describe("the composer's selectors in Chromium", () => {
  let server: StaticServer;
  let plane: ControlPlane;
  let sandbox: ChatSandbox;
  let profile: string;
  let context: BrowserContext;
  const problems: string[] = [];

  const newPage = async (view: string, prepare?: (page: Page) => Promise<unknown>): Promise<Page> => {
    const page = await context.newPage();
    page.on("console", (message) => {
      if (message.type() === "error") problems.push(message.text());
    });
    page.on("pageerror", (error) => problems.push(String(error)));
    await prepare?.(page);
    await page.goto(`${server.origin}/index.html?${view}`);
    return page;
  };

  beforeAll(async () => {
    await buildTestPage("e2e/selectors/page/vite.config.ts");
    const productPolicy = contentSecurityPolicy(pageFolder);
    let origins = "";
    server = await serveFolder(pageFolder, () => productPolicy.replace("connect-src ", `connect-src ${origins} `));
    plane = await startControlPlane({ allowedOrigins: [server.origin] });
    let model = "claude-sonnet-4-5";
    let effort = "medium";
    sandbox = await startChatSandbox({
      loadSession: false,
      agent: {
        session: () => ({ configOptions: configOptions(model, effort) }),
        setConfigOption: (params) => {
          if (params.configId === "model") model = String(params.value);
          if (params.configId === "reasoning") effort = String(params.value);
          return { configOptions: configOptions(model, effort) };
        },
      },
    });
    origins = `${plane.origin} ${sandbox.origin}`;
    scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
    profile = mkdtempSync(join(tmpdir(), "mzx-selectors-"));
    context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      ignoreHTTPSErrors: true,
      viewport: { width: 1000, height: 800 },
      // SwiftShader gives headless Chromium a WebGL context without a GPU.
      args: ["--headless", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
  }, 120_000);

  afterAll(async () => {
    await context?.close();
    await sandbox?.close();
    await server?.close();
    await plane?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  describe("on the session controller", () => {
    let page: Page;
    const settings = (from: number) =>
      sandbox.received
        .slice(from)
        .map((frame) => frame.message)
        .filter((message) => message.method === "session/set_config_option")
        .map((message) => {
          const params = message.params as { configId: string; value: string };
          return `${params.configId}=${params.value}`;
        });
    const current = (name: "model" | "effort") => page.locator("output[data-current-model]").getAttribute(`data-current-${name}`);
    const pick = async (name: string) => {
      await page.getByRole("button", { name: /^Session model: / }).click();
      await page.getByRole("radio", { name }).click();
    };

    beforeAll(async () => {
      page = await newPage(`view=session&plane=${encodeURIComponent(plane.origin)}`);
      await page.getByRole("button", { name: "Session model: Sonnet 4.5" }).waitFor();
      // A hook cannot poll with expect; the page's own wait holds until the output says so.
      await page.locator('output[data-current-effort="medium"]').waitFor({ state: "attached" });
    });

    it("sends a picked model's default effort after the model", async () => {
      const mark = sandbox.received.length;
      await pick("Opus 4.5");
      await expect.poll(() => settings(mark)).toEqual(["model=claude-opus-4-5", "reasoning=high"]);
      await expect.poll(() => current("effort")).toBe("high");
      await expect.poll(() => current("model")).toBe("claude-opus-4-5");
    });

    it("sends a level from the effort chip only when the key is released", async () => {
      await page.getByRole("button", { name: "Effort: High" }).click();
      const slider = page.getByRole("slider", { name: "Effort" });
      await expect.poll(() => slider.evaluate((element) => element === document.activeElement)).toBe(true);
      const mark = sandbox.received.length;
      await page.keyboard.down("ArrowLeft");
      await expect.poll(() => slider.getAttribute("aria-valuetext")).toBe("Medium");
      await page.waitForTimeout(200);
      expect(settings(mark)).toEqual([]);
      await page.keyboard.up("ArrowLeft");
      await expect.poll(() => settings(mark)).toEqual(["reasoning=medium"]);
      await expect.poll(() => current("effort")).toBe("medium");
      await page.keyboard.press("Escape");
      await expect.poll(() => slider.count()).toBe(0);
    });

    it("sends no effort for an automatic model", async () => {
      const mark = sandbox.received.length;
      await pick("Auto");
      await expect.poll(() => current("model")).toBe("auto");
      await expect.poll(() => settings(mark)).toContain("model=auto");
      // A frame sent with the model would have arrived with it.
      await page.waitForTimeout(300);
      expect(settings(mark)).toEqual(["model=auto"]);
    });

    it("leaves this session's model and effort alone for another agent's model", async () => {
      const mark = sandbox.received.length;
      await pick("GPT-5 Codex");
      await expect.poll(() => page.evaluate(() => (window as unknown as { __selectors: { handoffs: unknown[] } }).__selectors.handoffs)).toEqual([
        { agentId: "agent-codex", modelId: "gpt-5-codex" },
      ]);
      await page.waitForTimeout(300);
      expect(settings(mark)).toEqual([]);
      expect([await current("model"), await current("effort")]).toEqual(["auto", "medium"]);
    });

    afterAll(() => page?.close());
  });

  it.each([
    [8, false],
    [9, true],
  ])("with %s models the list shows a search field: %s", async (count, shown) => {
    const page = await newPage(`view=count&n=${count}`);
    await page.getByRole("button", { name: "Session model: Model 0" }).click();
    await page.getByRole("radiogroup", { name: "Model" }).waitFor();
    await expect.poll(() => page.getByRole("searchbox", { name: "Search models" }).count()).toBe(shown ? 1 : 0);
    if (shown) {
      // Focus starts in the search; Escape clears the text before it closes the menu.
      await page.keyboard.type("7");
      await expect.poll(() => page.getByRole("radio").count()).toBe(1);
      await page.keyboard.press("Escape");
      await expect.poll(() => page.getByRole("searchbox", { name: "Search models" }).inputValue()).toBe("");
      await page.keyboard.press("Escape");
      await expect.poll(() => page.getByRole("radiogroup", { name: "Model" }).count()).toBe(0);
    }
    await page.close();
  });

  it("follows favourites set on another page through the storage event", async () => {
    const first = await newPage("view=favorites");
    const second = await newPage("view=favorites");
    const listOn = (page: Page) => page.locator("output[data-favorites]").getAttribute("data-favorites");
    await first.getByRole("button", { name: "Favourite codex:gpt-5" }).click();
    await first.getByRole("button", { name: "Favourite claude-code:opus" }).click();
    await expect.poll(() => listOn(second)).toBe('["codex:gpt-5","claude-code:opus"]');
    await second.getByRole("button", { name: "Favourite codex:gpt-5" }).click();
    await expect.poll(() => listOn(first)).toBe('["claude-code:opus"]');
    await first.close();
    await second.close();
  });

  it("shows the gradient when the canvas gives no WebGL context", async () => {
    const page = await newPage("view=glow", (page) =>
      page.addInitScript(() => {
        HTMLCanvasElement.prototype.getContext = () => null;
      }),
    );
    const glow = page.locator("[data-slot=effort-glow]");
    await expect.poll(() => glow.getAttribute("data-renderer")).toBe("gradient");
    await expect.poll(() => glow.evaluate((element) => getComputedStyle(element).backgroundImage)).toContain("linear-gradient");
    await page.close();
  });

  it("draws with WebGL and stops its frame loop and context on unmount", async () => {
    const page = await newPage("view=glow", (page) =>
      page.addInitScript(() => {
        const frames = { requested: 0, ran: 0, lost: 0 };
        (window as unknown as { __frames: typeof frames }).__frames = frames;
        const request = window.requestAnimationFrame.bind(window);
        window.requestAnimationFrame = (callback) => {
          frames.requested += 1;
          return request((time) => {
            frames.ran += 1;
            callback(time);
          });
        };
        const getExtension = WebGLRenderingContext.prototype.getExtension;
        WebGLRenderingContext.prototype.getExtension = function (this: WebGLRenderingContext, name: string) {
          const extension = getExtension.call(this, name) as WEBGL_lose_context | null;
          if (name !== "WEBGL_lose_context" || !extension) return extension;
          const loseContext = extension.loseContext.bind(extension);
          extension.loseContext = () => {
            frames.lost += 1;
            loseContext();
          };
          return extension;
        } as typeof getExtension;
      }),
    );
    const frames = () => page.evaluate(() => (window as unknown as { __frames: { requested: number; ran: number; lost: number } }).__frames);
    await expect.poll(() => page.locator("[data-slot=effort-glow]").getAttribute("data-renderer")).toBe("webgl");
    await expect.poll(async () => (await frames()).ran).toBeGreaterThan(5);
    await page.getByRole("button", { name: "Unmount the glow" }).click();
    await expect.poll(() => page.locator("[data-slot=effort-glow]").count()).toBe(0);
    const after = await frames();
    expect(after.lost).toBe(1);
    await page.waitForTimeout(300);
    expect((await frames()).requested).toBe(after.requested);
    await page.close();
  });

  it("met no policy violation or page error", () => {
    expect(problems).toEqual([]);
  });
});
