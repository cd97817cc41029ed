// Problem reports in the real shell against the control-plane and object-storage stand-ins: the
// menu item opens the dialog, a pasted screenshot and the log tail are uploaded through the shell
// and stored byte for byte, the toast's "Copy" puts the reference on the clipboard, and a queue of
// large errors leaves room for the tabs.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startIdentityStandIn, type IdentityStandIn } from "../../testing/identity/identity-stand-in.ts";
import { BUCKET_HOST, sha256Hex, startObjectStorage, type ObjectStorage } from "../../testing/object-storage/object-storage.ts";
import {
  DiagnosticsService,
  ProblemCategory,
  type CreateProblemReportUploadsRequest,
  type SubmitProblemReportRequest,
} from "../../web/api/gen/mirtolex/diagnostics/v1/diagnostics_pb.ts";
import { seedTabsWorld } from "../frame/tabs-world.ts";
import { startWorldShell, testShellBinary, type WorldShell } from "../sidebar/world-shell.ts";
import { flavours } from "../support/flavours.ts";
import { poll } from "../support/poll.ts";
import { launchShell, processesOf, type RunningShell } from "../support/shell.ts";
import { driverUrlOf, press } from "../ui/webdriver-keys.ts";
import { onePixelPng } from "./screenshot-cases.ts";

const REPORT_ID = "5e7a1c2b-0000-4000-8000-000000000001";
const QUEUE_KEY = "mirtolex.diagnostics.queue.v1";
const busHelper = resolve("e2e/shell/menu_bus.py");
const deployment = JSON.parse(readFileSync("config/deployment.json", "utf8")) as { authClientId: string };

const until = (check: () => Promise<boolean>, what: string, timeoutMs = 20_000) =>
  poll(async () => ((await check()) ? true : undefined), what, timeoutMs);

function xdotool(...args: string[]): string {
  return execFileSync("xdotool", args, { encoding: "utf8" }).trim();
}

describe("problem reports in the real shell", () => {
  let world: WorldShell;
  let storage: ObjectStorage;
  let identity: IdentityStandIn;
  let shell: RunningShell | null = null;

  const run = <T>(script: string, args: unknown[] = []) => shell!.session.execute<T>(script, args);
  const driver = () => ({ url: driverUrlOf(shell!.driver.spawnargs), session: shell!.session.id });

  /** A real click through WebDriver on the element the script marks. */
  async function click(markScript: string) {
    const marked = await run<boolean>(`
      const element = (() => { ${markScript} })();
      if (!element) return false;
      document.querySelectorAll("[data-e2e-click]").forEach((e) => e.removeAttribute("data-e2e-click"));
      element.setAttribute("data-e2e-click", "");
      return true;`);
    if (!marked) throw new Error(`nothing to click: ${markScript}`);
    const { url, session } = driver();
    const headers = { "content-type": "application/json" };
    const found = (await (await fetch(`${url}/session/${session}/element`, {
      method: "POST",
      headers,
      body: JSON.stringify({ using: "css selector", value: "[data-e2e-click]" }),
    })).json()) as { value: Record<string, string> };
    const id = Object.values(found.value)[0];
    const clicked = await fetch(`${url}/session/${session}/element/${id}/click`, { method: "POST", headers, body: "{}" });
    if (!clicked.ok) throw new Error(`click failed: ${await clicked.text()}`);
  }

  const start = async () => {
    shell = await launchShell({ binary: testShellBinary, profile: world.profile });
    await until(() => run<boolean>("return !!document.querySelector('[data-slot=project-shell]')"), "the console");
  };

  beforeAll(async () => {
    // With the identity stand-in the stored session holds a refresh token as well.
    identity = await startIdentityStandIn({ clients: { [deployment.authClientId]: {} } });
    [world, storage] = await Promise.all([startWorldShell(seedTabsWorld, "org_a", undefined, {}, identity), startObjectStorage()]);
    world.plane.handle(DiagnosticsService, {
      createProblemReportUploads: async (request) => ({
        uploads: await Promise.all(
          request.files.map(async (file, i) => {
            const signed = await storage.presignPut(`reports/${request.reportId}/${i}`, file.mimeType);
            return { attachmentId: `att-${i}`, uploadUrl: signed.url, requiredHeaders: signed.headers };
          }),
        ),
      }),
      submitProblemReport: () => ({ reportId: REPORT_ID }),
    });
    const env = world.profile.env;
    env.MZX_TEST_STORAGE_PORT = String(storage.port);
    env.MZX_TEST_STORAGE_CA = storage.ca.caFile;
    env.MZX_TEST_STORAGE_HOSTS = BUCKET_HOST;
    await start();
  });
  afterAll(async () => {
    await shell?.close();
    await world?.close();
    await storage?.close();
    await identity?.close();
  });

  it("opens the dialog from the menu and sends a pasted screenshot with the typed description", async () => {
    execFileSync("/usr/bin/python3", [busHelper, "activate", "report-problem"]);
    await until(() => run<boolean>("return !!document.querySelector('[data-slot=report-problem-dialog]')"), "the dialog");
    await expect.poll(() => run<string>("return document.querySelector('[data-slot=report-problem-dialog] h2')?.textContent")).toBe("Report a problem");

    // A screenshot pasted into the form, as the clipboard hands it over.
    const png = onePixelPng().toString("base64");
    await run(
      `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
       const data = new DataTransfer();
       data.items.add(new File([bytes], "", { type: "image/png" }));
       const form = document.querySelector("[data-slot=report-problem-dialog] form");
       form.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
       return true;`,
      [png],
    );
    await until(
      () => run<boolean>(`return document.querySelector("[data-slot=report-screenshot]")?.dataset.status === "ready"`),
      "the prepared screenshot",
    );
    await expect.poll(() => run<string>(`return document.querySelector("[data-slot=report-screenshot]").textContent`)).toContain("Pasted screenshot.png");

    await click(`return document.querySelector("[data-slot=report-problem-dialog] textarea")`);
    const { url, session } = driver();
    await press(url, session, "The run list stopped updating.");
    await click(`return document.querySelector('[data-diagnostics-name="Report a problem: send"]')`);

    await until(() => run<boolean>("return document.body.textContent.includes('Report sent')"), "the toast");
    await expect.poll(() => run<string>("return document.body.textContent")).toContain(`Reference ${REPORT_ID.slice(0, 8)}. Quote it if you contact support.`);

    // The screenshot and the native log tail, each stored byte for byte as declared.
    const asked = world.plane.calls.find((call) => call.method === "CreateProblemReportUploads")!.request as CreateProblemReportUploadsRequest;
    expect(asked.files.map((file) => [file.name, file.mimeType])).toEqual([
      ["screenshot.png", "image/png"],
      ["mirtolex-console.log", "text/plain"],
    ]);
    for (const [i, file] of asked.files.entries()) {
      const stored = (await storage.readObject(`reports/${asked.reportId}/${i}`))!;
      expect([stored.length, sha256Hex(stored)]).toEqual([Number(file.sizeBytes), file.sha256]);
    }
    const screenshot = (await storage.readObject(`reports/${asked.reportId}/0`))!;
    expect(screenshot.subarray(1, 4).toString("latin1")).toBe("PNG");
    const submitted = world.plane.calls.find((call) => call.method === "SubmitProblemReport")!.request as SubmitProblemReportRequest;
    expect(submitted).toMatchObject({
      category: ProblemCategory.BUG,
      description: "The run list stopped updating.",
      diagnosticsIncluded: true,
      contactOk: false,
      attachmentIds: ["att-0", "att-1"],
      client: { platform: "linux", release: expect.any(String) },
    });
    expect(submitted.client!.osVersion).toMatch(/^Linux \S/);
    expect(submitted.client!.installationId).toMatch(/^[0-9a-f-]{36}$/);
    expect(submitted.breadcrumbs.filter((crumb) => crumb.message === "Command attachment_put failed")).toEqual([]);
    await expect.poll(() => run<boolean>("return !!document.querySelector('[data-slot=report-problem-dialog]')")).toBe(false);
  });

  it("copies the reference with the toast's Copy, to be pasted back into a field", async () => {
    // The toast slides in from below the window; click once it has arrived.
    await until(
      () =>
        run<boolean>(`const b = [...document.querySelectorAll("[data-slot=toast-action]")].find((b) => b.textContent.trim() === "Copy");
          const r = b?.getBoundingClientRect();
          return !!r && b.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));`),
      "the toast's Copy in view",
    );
    // A toast still settling can take the click elsewhere: click again while nothing was announced.
    const copied = "return document.body.textContent.includes('Reference copied')";
    await until(async () => {
      if (await run<boolean>(copied)) return true;
      if (await run<boolean>(`return document.body.textContent.includes("Couldn't copy the reference")`)) throw new Error("the page could not copy the reference");
      await click(`return [...document.querySelectorAll("[data-slot=toast-action]")].find((b) => b.textContent.trim() === "Copy")`).catch(() => undefined);
      await new Promise((done) => setTimeout(done, 1_500));
      return run<boolean>(copied);
    }, "the copied toast");
    const [main] = xdotool("search", "--onlyvisible", "--pid", String(processesOf(testShellBinary)[0])).split("\n");
    await until(async () => {
      await run(`let field = document.getElementById("e2e-paste");
        if (!field) { field = document.createElement("input"); field.id = "e2e-paste"; document.body.append(field); }
        field.value = ""; field.focus(); return true;`);
      xdotool("windowfocus", "--sync", main!);
      xdotool("key", "--clearmodifiers", "ctrl+v");
      await new Promise((done) => setTimeout(done, 300));
      return (await run<string>(`return document.getElementById("e2e-paste").value`)) === REPORT_ID.slice(0, 8);
    }, "the reference pasted back");
  });

  it("keeps the session's tokens out of the log file and the report, and the text around them", async () => {
    const session = JSON.parse(
      execFileSync("secret-tool", ["lookup", "service", flavours.production.bundleIdentifier, "account", "console.auth.session.v1"], { encoding: "utf8" }),
    ) as { accessToken: string; refreshToken: string };
    expect(session.refreshToken).toMatch(/^refresh_/);
    // A bare refresh token, an access token cut short of any token shape, and one in a query.
    const lines = [
      [`report-e2e token ${session.refreshToken}`, "report-e2e token [redacted]"],
      [`report-e2e cut ${session.accessToken.slice(0, 24)}… kept`, "report-e2e cut [redacted]… kept"],
      [`report-e2e query ?access_token=${session.accessToken}&x=1`, "report-e2e query ?access_token=[redacted]&x=1"],
    ] as const;
    await run("for (const line of arguments[0]) console.warn(line); return true", [lines.map(([line]) => line)]);
    const expected = lines.map(([, redacted]) => redacted);
    const secrets = [session.refreshToken, session.accessToken.slice(0, 16)];

    const logFile = join(world.profile.stateDir, "logs", "mirtolex-console.log");
    const forwarded = await poll(() => {
      const found = readFileSync(logFile, "utf8").split("\n").filter((line) => line.includes("report-e2e "));
      return found.length === lines.length ? found : undefined;
    }, "the forwarded warnings in the log");
    expect(forwarded.map((line) => line.slice(line.indexOf("report-e2e ")))).toEqual(expected);

    const sent = world.plane.calls.length;
    execFileSync("/usr/bin/python3", [busHelper, "activate", "report-problem"]);
    await until(() => run<boolean>("return !!document.querySelector('[data-slot=report-problem-dialog] textarea')"), "the dialog");
    await click(`return document.querySelector("[data-slot=report-problem-dialog] textarea")`);
    const { url, session: driverSession } = driver();
    await press(url, driverSession, "Tokens in the log.");
    await click(`return document.querySelector('[data-diagnostics-name="Report a problem: send"]')`);
    await until(() => run<boolean>("return !document.querySelector('[data-slot=report-problem-dialog]')"), "the report sent");

    const calls = world.plane.calls.slice(sent);
    const asked = calls.find((call) => call.method === "CreateProblemReportUploads")!.request as CreateProblemReportUploadsRequest;
    const log = (await storage.readObject(`reports/${asked.reportId}/${asked.files.findIndex((file) => file.mimeType === "text/plain")}`))!.toString("utf8");
    const submitted = calls.find((call) => call.method === "SubmitProblemReport")!.request as SubmitProblemReportRequest;
    const ours = (messages: string[]) => messages.filter((message) => message.startsWith("report-e2e "));
    expect(ours(submitted.logs.map((entry) => entry.message))).toEqual(expected);
    expect(ours(submitted.breadcrumbs.map((crumb) => crumb.message))).toEqual(expected);
    expect(log.split("\n").filter((line) => line.includes("report-e2e ")).map((line) => line.slice(line.indexOf("report-e2e ")))).toEqual(expected);
    const everything = log + JSON.stringify(submitted, (_key, value: unknown) => (typeof value === "bigint" ? String(value) : value));
    for (const secret of secrets) expect(everything).not.toContain(secret);
  });

  it("keeps the queue within its budget, so the tabs still persist across a restart", async () => {
    // Leave the page about 1.6 million characters of its storage quota.
    const room = await run<number>(`
      const chunk = "b".repeat(262144);
      let count = 0;
      try { for (;;) { localStorage.setItem("e2e-ballast-" + count, chunk); count++; } } catch {}
      let freed = 0;
      while (freed < 1_600_000 && count > 0) { count--; localStorage.removeItem("e2e-ballast-" + count); freed += chunk.length; }
      return freed;`);
    expect(room).toBeGreaterThanOrEqual(1_600_000);
    // Thirty uncaught errors with long stacks and a full breadcrumb ring: well over the room left.
    await run(`
      for (let i = 0; i < 100; i++) console.warn("e2e breadcrumb " + i + " " + "w".repeat(480));
      const letters = "abcdefghijklmnopqrstuvwxyzABCD";
      for (const letter of letters) {
        setTimeout(() => { const e = new Error("e2e queue filler " + letter.repeat(3) + " " + "s".repeat(20000)); throw e; }, 0);
      }
      return true;`);
    await until(async () => (await run<number>(`return JSON.parse(localStorage.getItem("${QUEUE_KEY}") ?? '{"entries":[]}').entries.length`)) > 0, "queued errors");
    await new Promise((done) => setTimeout(done, 1_000));
    const queued = await run<number>(`return localStorage.getItem("${QUEUE_KEY}").length`);
    expect(queued).toBeLessThanOrEqual(1_048_576);

    await run(`window.dispatchEvent(new Event("mzx:new-tab")); return true`);
    const tabs = () => run<number>("return document.querySelectorAll('[data-slot=window-tab-button]').length");
    const before = await poll(async () => ((await tabs()) >= 2 ? await tabs() : undefined), "the new tab");
    await new Promise((done) => setTimeout(done, 1_000));
    await shell!.close();
    shell = null;
    await start();
    await until(async () => (await tabs()) === before, `${before} tabs after the restart`);
  });
});
