// The session import and attachment transfers in the real shell: a synthetic Claude Code
// transcript in a temporary config folder is listed, imported through the dialog and its run
// opens; the object that reaches storage (s3rver behind a recording TLS server, routed by the
// test shell's attachment client) gunzips to the transcript byte for byte. A preview arrives as
// a data URL that renders under the product's image policy, and a download lands in Downloads.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { scriptAttachments, type AttachmentScript } from "../../testing/control-plane";
import { BUCKET_HOST, startObjectStorage, type ObjectStorage } from "../../testing/object-storage/object-storage.ts";
import { AgentDefinitionStatus, AgentDefinitionService, Harness } from "../../web/api/gen/mirtolex/agents/v1/agents_pb.ts";
import { GitHubIntegrationService } from "../../web/api/gen/mirtolex/github/v1/github_pb.ts";
import { RunService } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { poll } from "../support/poll.ts";
import { launchShell, type RunningShell } from "../support/shell.ts";
import { addRun, seedSidebarWorld } from "../sidebar/sidebar-world.ts";
import { startWorldShell, testShellBinary, type WorldShell } from "../sidebar/world-shell.ts";

const SESSION_ID = "3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b";
const PNG_1x1 = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=", "base64");

describe("session import and attachments in the real shell", () => {
  let storage: ObjectStorage;
  let world: WorldShell;
  let attachments: AttachmentScript;
  let shell: RunningShell | undefined;
  let claudeDir: string;
  let transcript: Buffer;
  const created: string[] = [];

  const run = <T>(script: string, args: unknown[] = []) => shell!.session.execute<T>(script, args);
  const until = (script: string, what: string, args: unknown[] = [], timeoutMs?: number) =>
    poll(async () => ((await run<boolean | null>(script, args)) ? true : undefined), what, timeoutMs);
  const invoke = <T>(name: string, args: unknown) =>
    shell!.session.evaluate<T>(`window.__MZX__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)})`);

  beforeAll(async () => {
    storage = await startObjectStorage();
    world = await startWorldShell(seedSidebarWorld);
    attachments = scriptAttachments(storage);
    attachments.install(world.plane);
    world.plane.handle(AgentDefinitionService, {
      listAgentDefinitions: (request) => ({
        agentDefinitions: [{ id: "agent_cc", projectId: request.projectId, name: "Claude Code", harness: Harness.CLAUDE_CODE, status: AgentDefinitionStatus.ACTIVE }],
        nextPageToken: "",
      }),
    });
    world.plane.handle(GitHubIntegrationService, { listProjectRepositoryLinks: () => ({ links: [], nextPageToken: "" }) });
    world.plane.handle(RunService, {
      createRun: (request) => {
        created.push(request.importSession?.attachmentId ?? "");
        // The world answers later reads of the new run like any other.
        addRun(world.world, { id: "r-imported", projectId: request.projectId, title: request.objective });
        return { run: { id: "r-imported", projectId: request.projectId, objective: request.objective, regionCode: "us" } };
      },
    });

    claudeDir = mkdtempSync(join(tmpdir(), "mzx-claude-config-"));
    const workFolder = mkdtempSync(join(tmpdir(), "mzx-scratch-"));
    const lines = [
      { type: "user", sessionId: SESSION_ID, cwd: workFolder, gitBranch: "main", version: "2.0.0", timestamp: "2026-12-01T10:00:00.000Z", message: { role: "user", content: "Tidy the flaky login test" } },
      { type: "assistant", sessionId: SESSION_ID, cwd: workFolder, timestamp: "2026-12-01T10:00:05.000Z", message: { role: "assistant", content: [{ type: "text", text: "Done: the test waits for the form now." }] } },
    ];
    transcript = Buffer.from(lines.map((line) => JSON.stringify(line)).join("\n") + "\n");
    const projectFolder = join(claudeDir, "projects", "-tmp-scratch");
    mkdirSync(projectFolder, { recursive: true });
    writeFileSync(join(projectFolder, `${SESSION_ID}.jsonl`), transcript);

    const env = world.profile.env;
    env.CLAUDE_CONFIG_DIR = claudeDir;
    env.MZX_TEST_STORAGE_PORT = String(storage.port);
    env.MZX_TEST_STORAGE_CA = storage.ca.caFile;
    env.MZX_TEST_STORAGE_HOSTS = BUCKET_HOST;
    mkdirSync(env.XDG_CONFIG_HOME!, { recursive: true });
    writeFileSync(join(env.XDG_CONFIG_HOME!, "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    mkdirSync(join(env.HOME!, "Downloads"), { recursive: true });

    shell = await launchShell({ binary: testShellBinary, profile: world.profile });
    await until("return Boolean(document.querySelector('[data-session-row]'))", "the console signed in");
  });

  afterAll(async () => {
    await shell?.close();
    await world?.close();
    await storage?.close();
    if (claudeDir) rmSync(claudeDir, { recursive: true, force: true });
  });

  it("lists the transcript, imports it and opens its run; storage holds the gzip of the transcript", async () => {
    await run("window.dispatchEvent(new Event('mzx:import-session'))");
    await until(`return Boolean(document.querySelector('[data-session-id="${SESSION_ID}"]:not([aria-disabled="true"])'))`, "the importable row");
    await expect.poll(() => run<string>(`return document.querySelector('[data-session-id="${SESSION_ID}"]').textContent`)).toContain("Tidy the flaky login test");
    await run(`document.querySelector('[data-session-id="${SESSION_ID}"]').click()`);
    // The console's router lives in memory; the run's view names the run it shows.
    await until("return Boolean(document.querySelector('[data-slot=run-detail][data-run-id=r-imported] [data-slot=session-view]'))", "the imported run", [], 30_000).catch(async (failure) => {
      const text = await run<string>("return document.body.innerText").catch(String);
      throw new Error(`${String(failure)}; the page shows ${JSON.stringify(text.slice(0, 2000))}`);
    });
    await until("return document.querySelector('[data-import-dialog]') === null", "the dialog closed");

    const [stored] = [...attachments.attachments.values()].filter((attachment) => attachment.name === `${SESSION_ID}.jsonl.gz`);
    expect(created).toEqual([stored!.id]);
    expect(gunzipSync((await storage.readObject(stored!.key))!).equals(transcript)).toBe(true);
    const put = storage.requests.find((request) => request.method === "PUT")!;
    expect([put.headers.host, put.headers["content-type"]]).toEqual([BUCKET_HOST, "application/gzip"]);
  });

  it("renders a preview data URL under the product's image policy", async () => {
    await attachments.seed({ id: "att_png", projectId: "p1", name: "shot.png", mimeType: "image/png", sizeBytes: BigInt(PNG_1x1.byteLength), sha256: "" }, PNG_1x1);
    const url = await storage.presignGet("p1/att_png");
    const fetched = await invoke<string>("attachment_fetch", { url });
    expect(fetched.ok).toBe(`data:image/png;base64,${PNG_1x1.toString("base64")}`);
    const width = await shell!.session.evaluate(`new Promise((resolve) => {
      const image = new Image();
      image.onload = () => resolve(image.naturalWidth);
      image.onerror = () => resolve(-1);
      image.src = ${JSON.stringify(fetched.ok)};
    })`);
    expect(width).toEqual({ ok: 1 });
  });

  it("saves a download into Downloads", async () => {
    const body = Buffer.from("plan of record\n");
    await attachments.seed({ id: "att_txt", projectId: "p1", name: "../plan.txt", mimeType: "text/plain", sizeBytes: BigInt(body.byteLength), sha256: "" }, body);
    const url = await storage.presignGet("p1/att_txt");
    const saved = await invoke<null>("attachment_save", { url, name: "../plan.txt" });
    // No file manager answers on the test's bus; the file is written all the same.
    if (saved.err !== undefined) expect(saved.err).toMatch(/^The attachment was saved but could not be shown: /);
    const file = join(world.profile.env.HOME!, "Downloads", "plan.txt");
    await poll(async () => (existsSync(file) ? true : undefined), "the saved file");
    expect(readFileSync(file).equals(body)).toBe(true);
  });
});
