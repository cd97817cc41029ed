// The sign-in loop with the product's page in Chromium and the shell's native side in the bridge
// host: the sign-in screen's button opens the system's default browser (the test browser), which
// plays the user at the identity stand-in and hands the callback link to the running host
// through the desktop, as it hands it to the shell; the session lands in the real keyring.
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync, rmSync } from "node:fs";

import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { IdentityService } from "../../web/api/gen/mirtolex/identity/v1/identity_pb.ts";
import { startControlPlane, type ControlPlane } from "../../testing/control-plane/index.ts";
import { startIdentityStandIn, type IdentityStandIn } from "../../testing/identity/identity-stand-in.ts";
import { flavours } from "../support/flavours.ts";
import { startApiTunnel, type ApiTunnel } from "../support/api-tunnel.ts";
import { bridgeChromium, signInBridgeHostBinary, startBridgeHost, type BridgeHost, type ChromiumBridge } from "../support/bridge-host.ts";
import { launchChromiumProfile } from "../support/chromium.ts";
import { poll } from "../support/poll.ts";
import { productPageOrigin, serveProductPage, type ProductPage } from "../support/product-page.ts";
import { makeProfile, type ShellProfile } from "../support/shell.ts";
import { openedUrls, registerTestBrowser, type BrowserSetup } from "./desktop-setup.ts";

const deployment = JSON.parse(readFileSync("config/deployment.json", "utf8")) as { authClientId: string };
const keyringItem = ["service", flavours.production.bundleIdentifier, "account", "console.auth.session.v1"];

function storedSecret(): string | null {
  const lookup = spawnSync("secret-tool", ["lookup", ...keyringItem], { encoding: "utf8" });
  return lookup.status === 0 && lookup.stdout !== "" ? lookup.stdout : null;
}

/** Which of the root's screens the page shows. */
const screenOf = (page: Page) =>
  page.evaluate(() => {
    if (document.querySelector("[data-slot=projects-shell]")) return "console";
    if (document.querySelector("[data-sign-in-screen]")) return "sign-in";
    return undefined;
  });

describe("sign-in with the product page in Chromium and the bridge host", () => {
  let identity: IdentityStandIn;
  let plane: ControlPlane;
  let tunnel: ApiTunnel;
  let profile: ShellProfile;
  let browser: BrowserSetup;
  let host: BridgeHost | undefined;
  let productPage: ProductPage;
  let chromium: { profile: string; context: BrowserContext; page: Page; bridge: ChromiumBridge } | undefined;

  async function open(): Promise<Page> {
    host = await startBridgeHost(profile, { binary: signInBridgeHostBinary });
    productPage ??= await serveProductPage({ route: (await host.network())!, portFor: (name) => tunnel.portFor(name) });
    const launched = await launchChromiumProfile("mzx-sign-in-", { width: 1200, height: 800 }, {
      args: [...productPage.chromiumArgs],
      strictCertificates: true,
    });
    const bridge = await bridgeChromium(launched.context, host, productPageOrigin);
    chromium = { ...launched, bridge };
    await launched.page.goto(productPage.address);
    return launched.page;
  }

  async function close(): Promise<void> {
    await chromium?.bridge.close();
    await chromium?.context.close();
    if (chromium) rmSync(chromium.profile, { recursive: true, force: true });
    chromium = undefined;
    await host?.close();
    host = undefined;
  }

  async function waitForScreen(page: Page, wanted: string): Promise<void> {
    try {
      await poll(async () => ((await screenOf(page)) === wanted ? wanted : undefined), `the ${wanted} screen`);
    } catch (failure) {
      const text = await page.evaluate(() => document.body.innerText).catch(String);
      throw new Error(`${String(failure)}; the page shows ${JSON.stringify(text)}; the browser opened ${JSON.stringify(openedUrls(browser))}; host ${host?.errors()}`);
    }
  }

  beforeAll(async () => {
    expect(existsSync(signInBridgeHostBinary), `${signInBridgeHostBinary} is missing: build the native half first`).toBe(true);
    spawnSync("secret-tool", ["clear", ...keyringItem]);
    identity = await startIdentityStandIn({
      clients: { [deployment.authClientId]: {} },
      serverNames: ["api.workos.com", "auth.mirtolex.com", "auth-staging.mirtolex.com"],
    });
    plane = await startControlPlane({ allowedOrigins: [productPageOrigin] });
    plane.handle(IdentityService, {
      listProjects: () => ({ projects: [{ id: "p_cold", name: "Cold", regionCode: "us" }] }),
      resolveSession: () => ({ user: { workosUserId: "user_1", email: "ada@example.com" } }),
    });
    tunnel = await startApiTunnel(Number(new URL(plane.origin).port));
    profile = makeProfile();
    await tunnel.routeShell(profile);
    profile.env.MZX_TEST_IDENTITY_PORT = String(identity.port);
    profile.env.MZX_TEST_IDENTITY_CA = identity.ca.caFile;
    // The callback link opens the host binary, which hands it to the running host.
    browser = registerTestBrowser(profile, {
      shellBinary: signInBridgeHostBinary,
      identityPort: identity.port,
      identityCaFile: identity.ca.caFile,
    });
  });

  afterAll(async () => {
    await close();
    spawnSync("secret-tool", ["clear", ...keyringItem]);
    await productPage?.close();
    profile?.remove();
    await identity?.close();
    tunnel?.close();
    await plane?.close();
  });

  it("signs in through the default browser and the callback link, into the keyring and the console", async () => {
    const page = await open();
    await waitForScreen(page, "sign-in");
    expect(storedSecret()).toBeNull();

    await page.getByRole("button", { name: "Continue in browser", exact: true }).click();
    await waitForScreen(page, "console");

    const opened = new URL(openedUrls(browser)[0] ?? "about:blank");
    expect(`${opened.origin}${opened.pathname}`).toBe("https://auth.mirtolex.com/user_management/authorize");
    expect(opened.searchParams.get("redirect_uri")).toBe("mirtolex-console://auth/callback");
    // The desktop launched the host binary with the link, and that launch handed it over.
    const records = readFileSync(browser.recordFile, "utf8").trim().split("\n").map((line) => JSON.parse(line) as unknown);
    expect(records[2]).toEqual({ handedOver: 0 });
    const authenticate = identity.requests.filter((request) => request.path === "/user_management/authenticate");
    expect(authenticate.map((request) => (request.body as { grant_type?: string }).grant_type)).toEqual(["authorization_code"]);
    const stored = JSON.parse(storedSecret() ?? "null") as { accessToken?: string; refreshToken?: string } | null;
    expect(stored?.accessToken?.split(".")).toHaveLength(3);
    expect(stored?.refreshToken).toMatch(/^refresh_/);
  });

  it("opens signed in after a restart of the host and the browser", async () => {
    await close();
    const page = await open();
    await waitForScreen(page, "console");
  });
});
