// CORS as a real browser enforces it: headless Debian Chromium calls the stand-in
// from a page on an allowed origin and from one that is not.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";

import { chromium, type Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { RunService } from "../../web/api/gen/mirtolex/run/v1/run_pb";
import { startControlPlane, type ControlPlane } from "./control-plane";

async function servePage(): Promise<{ server: Server; origin: string }> {
  const server = createServer((_, res) => {
    res.writeHead(200, { "content-type": "text/html" });
    res.end("<!doctype html><title>page</title>");
  });
  server.unref();
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}` };
}

let plane: ControlPlane;
let browser: Browser;
let allowed: { server: Server; origin: string };
let refused: { server: Server; origin: string };

beforeAll(async () => {
  [allowed, refused] = await Promise.all([servePage(), servePage()]);
  plane = await startControlPlane({ allowedOrigins: [allowed.origin] });
  plane.handle(RunService, { getRun: (request) => ({ run: { id: request.runId, version: 9007199254740993n } }) });
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
});

afterAll(async () => {
  await browser?.close();
  await plane?.close();
  allowed?.server.close();
  refused?.server.close();
});

async function callFrom(origin: string): Promise<unknown> {
  // The stand-in's CA is a test CA the browser does not know.
  const context = await browser.newContext({ ignoreHTTPSErrors: true });
  try {
    const page = await context.newPage();
    await page.goto(origin);
    return await page.evaluate(async (url) => {
      try {
        const response = await fetch(url, {
          method: "POST",
          headers: {
            "content-type": "application/json",
            "connect-protocol-version": "1",
            authorization: "Bearer t0k",
          },
          body: JSON.stringify({ runId: "run_1" }),
        });
        return { status: response.status, body: await response.json() };
      } catch (error) {
        return { failed: String(error) };
      }
    }, `${plane.origin}/mirtolex.run.v1.RunService/GetRun`);
  } finally {
    await context.close();
  }
}

describe("CORS in a browser", () => {
  it("lets a page on an allowed origin call with a bearer token and read the answer", async () => {
    expect(await callFrom(allowed.origin)).toEqual({
      status: 200,
      body: { run: { id: "run_1", version: "9007199254740993" } },
    });
    expect(plane.calls.at(-1)?.requestHeader.get("authorization")).toBe("Bearer t0k");
  });

  it("keeps a page on another origin from reaching the handler", async () => {
    const before = plane.calls.length;
    expect(await callFrom(refused.origin)).toEqual({ failed: expect.stringContaining("Failed to fetch") });
    expect(plane.calls.length).toBe(before);
  });
}, 60_000);
