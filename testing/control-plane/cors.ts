// CORS for the page's origins: the shell's own scheme plus any a test adds.
import type { IncomingMessage, ServerResponse } from "node:http";

export const pageOrigin = "mzx://localhost";

const allowedRequestHeaders = [
  "Authorization",
  "Content-Type",
  "Connect-Protocol-Version",
  "Connect-Timeout-Ms",
  "Connect-Accept-Encoding",
  "Connect-Content-Encoding",
  "Accept-Encoding",
  "Content-Encoding",
  "X-User-Agent",
].join(", ");

const exposedResponseHeaders = ["Content-Encoding", "Connect-Content-Encoding", "Connect-Accept-Encoding"].join(", ");

/**
 * Adds the CORS headers for an allowed origin and answers preflights.
 * Returns true when the response is complete (a preflight).
 */
export function handleCors(req: IncomingMessage, res: ServerResponse, allowedOrigins: ReadonlySet<string>): boolean {
  const origin = req.headers.origin;
  const allowed = origin !== undefined && allowedOrigins.has(origin);
  res.setHeader("Vary", "Origin");
  if (allowed) {
    res.setHeader("Access-Control-Allow-Origin", origin);
    // Attach-session minting is sent with credentials included.
    res.setHeader("Access-Control-Allow-Credentials", "true");
    res.setHeader("Access-Control-Expose-Headers", exposedResponseHeaders);
  }
  if (req.method !== "OPTIONS") return false;
  if (allowed) {
    res.setHeader("Access-Control-Allow-Methods", "POST");
    res.setHeader("Access-Control-Allow-Headers", allowedRequestHeaders);
    res.setHeader("Access-Control-Max-Age", "7200");
    res.writeHead(204);
  } else {
    res.writeHead(403);
  }
  res.end();
  return true;
}
