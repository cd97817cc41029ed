// The product's own page in Chromium with the shell's native side behind its bridge: the bridge
// host reads the session from the real keyring, serves the page's calls (JSON and byte bodies)
// and sends the events the shell would emit: a host event, a menu choice and the deep link of a
// second launch.
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";

import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { BUCKET_HOST, startObjectStorage, type ObjectStorage } from "../../testing/object-storage/object-storage.ts";
import { seedSidebarWorld } from "../sidebar/sidebar-world.ts";
import { startWorldShell, type WorldShell } from "../sidebar/world-shell.ts";
import { bridgeChromium, bridgeHostBinary, startBridgeHost, type BridgeHost, type ChromiumBridge } from "./bridge-host.ts";
import { launchChromiumProfile } from "./chromium.ts";
import { poll } from "./poll.ts";
import { productPageOrigin, serveProductPage, type ProductPage } from "./product-page.ts";

const SESSION_ID = "7d3c0a52-4a8e-4b59-9a39-0c2f1e6d5b11";

describe("the product page in Chromium through the bridge host", () => {
  let world: WorldShell;
  let storage: ObjectStorage;
  let host: BridgeHost;
  let productPage: ProductPage;
  let bridge: ChromiumBridge;
  let chromiumProfile: string;
  let context: BrowserContext;
  let page: Page;
  let claudeDir: string;
  let transcript: Buffer;
  const pageErrors: string[] = [];

  beforeAll(async () => {
    expect(existsSync(bridgeHostBinary), `${bridgeHostBinary} is missing: build the native half first`).toBe(true);
    storage = await startObjectStorage();
    world = await startWorldShell(seedSidebarWorld, "org_a", undefined, { allowedOrigins: [productPageOrigin] });

    claudeDir = mkdtempSync(join(tmpdir(), "mzx-claude-config-"));
    transcript = Buffer.from(`${JSON.stringify({ type: "user", sessionId: SESSION_ID, cwd: "/tmp", message: { role: "user", content: "Hello" } })}\n`);
    mkdirSync(join(claudeDir, "projects", "-tmp"), { recursive: true });
    writeFileSync(join(claudeDir, "projects", "-tmp", `${SESSION_ID}.jsonl`), transcript);
    Object.assign(world.profile.env, {
      CLAUDE_CONFIG_DIR: claudeDir,
      MZX_TEST_STORAGE_PORT: String(storage.port),
      MZX_TEST_STORAGE_CA: storage.ca.caFile,
      MZX_TEST_STORAGE_HOSTS: BUCKET_HOST,
    });

    host = await startBridgeHost(world.profile);
    const route = await host.network();
    if (!route) throw new Error("the bridge host has no test network route");
    productPage = await serveProductPage({ route, portFor: (name) => world.tunnel.portFor(name) });
    ({ profile: chromiumProfile, context, page } = await launchChromiumProfile("mzx-bridge-host-", { width: 1280, height: 800 }, {
      args: [...productPage.chromiumArgs],
      strictCertificates: true,
    }));
    page.on("pageerror", (error) => pageErrors.push(String(error)));
    bridge = await bridgeChromium(context, host, productPageOrigin);
    await page.goto(productPage.address);
  });

  afterAll(async () => {
    await bridge?.close();
    await context?.close();
    if (chromiumProfile) rmSync(chromiumProfile, { recursive: true, force: true });
    await host?.close();
    await productPage?.close();
    await world?.close();
    await storage?.close();
    if (claudeDir) rmSync(claudeDir, { recursive: true, force: true });
  });

  it("boots signed in from the keyring to the first project of the stand-in's world", async () => {
    const switcher = page.locator("[data-org-project-switcher]");
    try {
      await expect.poll(() => switcher.getAttribute("aria-label"), { timeout: 30_000 }).toBe("Project: Web console in Acme. Change project");
      await page.locator('[data-session-row="r-fix"]').first().waitFor();
    } catch (failure) {
      const text = await page.evaluate(() => document.body.innerText).catch(String);
      throw new Error(`${String(failure)}; the page shows ${JSON.stringify(text.slice(0, 500))}; errors ${JSON.stringify(pageErrors)}; host ${host.errors()}`);
    }
    await expect.poll(() => page.evaluate(() => ({ desktop: window.__MZX__?.desktop, platform: window.__MZX__?.platform }))).toEqual({
      desktop: true,
      platform: "linux",
    });
  });

  it("refuses calls without the token, and the page's calls without the launch key", async () => {
    const call = JSON.stringify({ cmd: "secret_get", args: { key: "console.auth.session.v1" } });
    for (const authorization of [undefined, "Bearer", "Bearer wrong", "Basic x"]) {
      const answer = await fetch(`${host.url}/bridge/message`, {
        method: "POST",
        body: call,
        headers: authorization ? { authorization } : {},
      });
      expect(answer.status, String(authorization)).toBe(401);
    }
    expect((await host.request("/bridge/message", { method: "POST", body: call })).status).toBe(403);
    // Only the bridge holds its channels: the page's own scripts find none of them.
    expect(await page.evaluate(() => ["__mzxBridgeHost", "webkit"].filter((name) => name in window))).toEqual([]);
  });

  it("carries a byte body to storage and a byte reply back into the page", async () => {
    const bytes = Array.from({ length: 70_000 }, (_, index) => (index * 7) % 256);
    const target = await storage.presignPut("bridge/round-trip.bin", "application/octet-stream");
    const put = await page.evaluate(
      ([body, target]) =>
        window.__MZX__!.invoke("attachment_put", new Uint8Array(body), {
          headers: { "x-mzx-attachment-target": JSON.stringify(target) },
        }),
      [bytes, target] as const,
    );
    expect(put).toBeNull();
    expect([...((await storage.readObject("bridge/round-trip.bin")) ?? [])]).toEqual(bytes);

    const compressed = await page.evaluate(async (id) => {
      const reply = await window.__MZX__!.invoke("local_session_compress", { sessionId: id });
      return reply instanceof ArrayBuffer ? [...new Uint8Array(reply)] : String(reply);
    }, SESSION_ID);
    expect(Array.isArray(compressed)).toBe(true);
    expect(gunzipSync(Buffer.from(compressed as number[])).equals(transcript)).toBe(true);

    const refused = await page.evaluate(() => window.__MZX__!.invoke("attachment_put", new Uint8Array([1])).catch((error: unknown) => String(error)));
    expect(refused).toBe("The upload target is missing.");
  });

  it("delivers what the shell emits: a host event, a menu choice and a second launch's deep link", async () => {
    await page.evaluate(() => {
      const seen: unknown[] = [];
      (window as unknown as { seen: unknown[] }).seen = seen;
      window.addEventListener("mzx:report-problem", () => seen.push("report-problem"));
      return Promise.all([
        window.__MZX__!.listen("mzx-test:ping", (event) => seen.push(event.payload)),
        window.__MZX__!.listen("deep-link://new-url", (event) => seen.push(event.payload)),
      ]);
    });
    const seen = () => page.evaluate(() => (window as unknown as { seen: unknown[] }).seen);

    await host.emit("mzx-test:ping", { text: "a \u2028 line", n: 1 });
    await expect.poll(seen).toEqual([{ text: "a \u2028 line", n: 1 }]);

    await host.chooseMenuItem("report-problem");
    await expect.poll(seen).toEqual([{ text: "a \u2028 line", n: 1 }, "report-problem"]);
    await expect(host.chooseMenuItem("no-such-item")).rejects.toThrow(/no item/);

    const link = "mirtolex-console://projects/p1/runs/r-fix";
    expect(await host.launchAgain([link])).toBe(0);
    await poll(async () => ((await seen()).length === 3 ? true : undefined), "the deep link in the page");
    expect((await seen())[2]).toEqual([link]);
    expect(await page.evaluate(() => window.__MZX__!.invoke("plugin:deep-link|get_current"))).toEqual([link]);
  });
});
