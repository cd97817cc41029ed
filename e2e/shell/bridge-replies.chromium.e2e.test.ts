import { rmSync } from "node:fs";
import { resolve } from "node:path";

import { bridgeChromium, startBridgeHost } from "../support/bridge-host.ts";
import { launchChromiumProfile } from "../support/chromium.ts";
import { productPageOrigin, serveProductPage } from "../support/product-page.ts";
import { makeProfile } from "../support/shell.ts";
import { describeBridgeReplies } from "./bridge-replies.ts";

// The echo table behind the bridge host, and the product's page in Chromium in front of it.
const echoHost = resolve(`build/${process.env.MZX_PRESET ?? "dev"}/bench/shell/mzx-echo-bridge-host`);

describeBridgeReplies("Chromium through the bridge host", async () => {
  const profile = makeProfile();
  const host = await startBridgeHost(profile, { binary: echoHost });
  const productPage = await serveProductPage({ route: { proxy: "", hosts: [] }, portFor: () => 0 });
  const chromium = await launchChromiumProfile("mzx-bridge-replies-", { width: 1000, height: 700 }, {
    args: [...productPage.chromiumArgs],
    strictCertificates: true,
  });
  const bridge = await bridgeChromium(chromium.context, host, productPageOrigin);
  await chromium.page.goto(productPage.address);
  return {
    // As WebDriver's evaluate answers: the value, or the rejection's text.
    evaluate: (expression) =>
      chromium.page.evaluate(
        `Promise.resolve().then(() => (${expression})).then((ok) => ({ ok: ok === undefined ? null : ok }), (err) => ({ err: String(err) }))`,
      ),
    async close() {
      await bridge.close();
      await chromium.context.close();
      rmSync(chromium.profile, { recursive: true, force: true });
      await host.close();
      await productPage.close();
      profile.remove();
    },
  };
});
