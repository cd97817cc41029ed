// The identity stand-in's sign-in page as a browser meets it: a GET of the page's URL, whatever its
// host, sent to the stand-in on 127.0.0.1 under that host's name and trusting the stand-in's CA;
// answers the status and the redirect a signed-in user gets. Plain JavaScript, for the browsers
// that the desktop starts with node.
import { readFileSync } from "node:fs";
import { request } from "node:https";

/** `target` is a URL; `standIn` the stand-in's port and the file of its CA. */
export function openAuthorizePage(target, standIn) {
  return new Promise((done, fail) => {
    const parsed = new URL(target);
    const outgoing = request(
      {
        host: "127.0.0.1",
        port: standIn.port,
        servername: parsed.hostname,
        path: parsed.pathname + parsed.search,
        method: "GET",
        ca: readFileSync(standIn.caFile),
        headers: { host: parsed.host },
      },
      (response) => {
        response.resume();
        done({ status: response.statusCode, location: response.headers.location });
      },
    );
    outgoing.on("error", fail);
    outgoing.end();
  });
}
