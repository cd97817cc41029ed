// The default browser of the console that `scripts/run-console --local` starts: a sign-in page
// of the identity service goes to the local identity stand-in, which answers as for a signed-in
// user, and the callback link it redirects to is handed to the running console through the
// desktop, as a browser hands over a custom scheme. Every other link opens in the user's own
// browser, with the desktop settings they had before the console got its own, outside the run.
//
// Usage: node sign-in-browser.mjs <settings.json> <url>
import { spawn } from "node:child_process";
import { appendFileSync, readFileSync } from "node:fs";

import { openAuthorizePage } from "../testing/identity/authorize-page.mjs";

const [settingsPath, url] = process.argv.slice(2);
const settings = JSON.parse(readFileSync(settingsPath, "utf8"));
const note = (line) => appendFileSync(settings.log, `${new Date().toISOString()} ${line}\n`);

/** Opens `link` with the desktop: in `env`'s settings, and forgets it. */
function open(link, env) {
  const opener = spawn("gio", ["open", link], { env, stdio: "ignore", detached: true });
  opener.on("error", (error) => note(`could not open a link: ${error.message}`));
  opener.unref();
}

let target;
try {
  target = new URL(url);
} catch {
  target = undefined;
}

if (target && settings.identityHosts.includes(target.hostname) && target.pathname.endsWith("/authorize")) {
  try {
    const { status, location } = await openAuthorizePage(url, { port: settings.identityPort, caFile: settings.identityCa });
    // The link carries the code and state: only where it goes is noted.
    note(`sign-in page of ${target.hostname}: ${status}, back to ${location ? new URL(location).protocol : "nowhere"}`);
    if (location) open(location, process.env);
  } catch (error) {
    note(`sign-in page of ${target.hostname} failed: ${String(error)}`);
  }
} else if (target) {
  // The user's browser is theirs: it outlives the local run, which ends what carries its marker.
  const env = Object.fromEntries(Object.entries(process.env).filter(([name]) => name !== "MZX_LOCAL_RUN" && !name.startsWith("MZX_TEST_")));
  for (const [name, value] of Object.entries(settings.userDesktop)) {
    if (value === null) delete env[name];
    else env[name] = value;
  }
  note(`${target.origin} opens in the user's browser`);
  open(url, env);
}
