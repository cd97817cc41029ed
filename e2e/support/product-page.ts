// The product's own page build in Chromium as the shell shows it: dist/ under the product's
// content-security policy, on an https origin of its own, with the API hosts of the shell's test
// network route resolved to the loopback stand-ins, and only the stand-ins' certificates accepted
// besides Chromium's own trust. The page runs unmodified.
import { createHash, X509Certificate } from "node:crypto";
import { rmSync } from "node:fs";

import type { Page } from "playwright-core";

import { testCertificates } from "../../testing/control-plane/index.ts";
import { contentSecurityPolicy } from "../ui/policy.ts";
import { serveFolder, type StaticServer } from "../ui/static-server.ts";
import { bridgeChromium, type BridgeHost, type NetworkRoute } from "./bridge-host.ts";
import { launchChromiumProfile } from "./chromium.ts";

/** The page's host: a name of its own, never one the page's policy or the stand-ins know. */
export const productPageHost = "console.mzx.test";
export const productPageOrigin = `https://${productPageHost}`;

export interface ProductPage {
  /** The page's address: index.html on the product origin. */
  readonly address: string;
  /** What Chromium must be launched with for the page and its API hosts. */
  readonly chromiumArgs: readonly string[];
  close(): Promise<void>;
}

/** Chromium's form of a certificate's identity: base64 of the SHA-256 of its public key. */
function publicKeyPin(pem: string): string {
  const key = new X509Certificate(pem).publicKey.export({ type: "spki", format: "der" });
  return createHash("sha256").update(key).digest("base64");
}

/**
 * Serves `folder` (the product's build) and routes each host of `route` to the loopback port
 * `portFor` names ("host:443" in, as the shell's proxy is asked). `certificates` are further
 * stand-in certificates to accept, besides the control-plane stand-in's.
 */
export async function serveProductPage(options: {
  route: NetworkRoute;
  portFor: (host: string) => number;
  folder?: string;
  certificates?: readonly string[];
}): Promise<ProductPage> {
  const folder = options.folder ?? "dist";
  const { serverCertificate, serverKey } = await testCertificates();
  const server: StaticServer = await serveFolder(folder, contentSecurityPolicy(folder), {
    tls: { cert: serverCertificate, key: serverKey },
  });
  const pagePort = Number(new URL(server.origin).port);
  const rules = [
    `MAP ${productPageHost} 127.0.0.1:${pagePort}`,
    ...options.route.hosts.map((host) => `MAP ${host} 127.0.0.1:${options.portFor(`${host}:443`)}`),
    // Nothing else resolves: a host the route does not name fails instead of leaving the machine.
    "MAP * ~NOTFOUND",
    "EXCLUDE 127.0.0.1",
  ];
  const pins = [serverCertificate, ...(options.certificates ?? [])].map(publicKeyPin);
  return {
    address: `${productPageOrigin}/index.html`,
    chromiumArgs: [`--host-resolver-rules=${rules.join(", ")}`, `--ignore-certificate-errors-spki-list=${pins.join(",")}`],
    close: () => server.close(),
  };
}

/** The product's page in a Chromium profile of its own, bridged to the host: what the shell's window shows. */
export interface OpenedProductPage {
  readonly page: Page;
  readonly address: string;
  readonly host: BridgeHost;
  /** Closes the page, then the host. */
  close(): Promise<void>;
}

/**
 * Opens the page over `host`, which it then owns: closed with it, or at once if the page cannot
 * be opened. `portFor` names the loopback port of each host of the host's test network route.
 */
export async function openProductPage(host: BridgeHost, portFor: (host: string) => number, viewport: { width: number; height: number }): Promise<OpenedProductPage> {
  let productPage: ProductPage | undefined;
  try {
    const route = await host.network();
    if (!route) throw new Error("the bridge host has no test network route");
    const served = (productPage = await serveProductPage({ route, portFor }));
    const { profile, context, page } = await launchChromiumProfile("mzx-product-page-", viewport, { args: [...served.chromiumArgs], strictCertificates: true });
    const bridge = await bridgeChromium(context, host, productPageOrigin);
    await page.goto(served.address);
    return {
      page,
      address: served.address,
      host,
      async close() {
        await bridge.close();
        await context.close();
        rmSync(profile, { recursive: true, force: true });
        await served.close();
        await host.close();
      },
    };
  } catch (failure) {
    await productPage?.close();
    await host.close();
    throw failure;
  }
}
