// The system's default browser in the sign-in tests: registered as the https handler in a
// temporary XDG setup. It records each URL it is asked to open, plays a signed-in user at the
// identity stand-in (whatever the URL's host, the request goes to the stand-in on 127.0.0.1), and
// opens the redirect it gets back through the desktop, as a browser hands over a custom scheme.
//
// Usage: node test-browser.mjs <settings.json> <url>
import { spawn } from "node:child_process";
import { appendFileSync, readFileSync } from "node:fs";

import { openAuthorizePage } from "../../testing/identity/authorize-page.mjs";

const [settingsPath, url] = process.argv.slice(2);
const settings = JSON.parse(readFileSync(settingsPath, "utf8"));
appendFileSync(settings.record, `${JSON.stringify({ opened: url })}\n`);

try {
  const { status, location } = await openAuthorizePage(url, { port: settings.port, caFile: settings.caFile });
  appendFileSync(settings.record, `${JSON.stringify({ status, redirect: location ?? null })}\n`);
  if (location) {
    const opener = spawn("gio", ["open", location], { stdio: "ignore" });
    opener.on("exit", (code) => appendFileSync(settings.record, `${JSON.stringify({ handedOver: code })}\n`));
  }
} catch (error) {
  appendFileSync(settings.record, `${JSON.stringify({ error: String(error) })}\n`);
}
