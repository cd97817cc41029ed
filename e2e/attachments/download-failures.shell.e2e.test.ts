// Downloads into a full or an unwritable Downloads folder, in the real shell, as the user makes
// them: the attachment tile's button (attachment_save) and a diagram's "Download … as SVG" (a
// WebKit download of the page's own) each raise a toast naming the file and the reason, and no
// file, whole or partial, is left behind. The full folder is a small tmpfs, which needs mount
// (root, as here and in CI); without it the full-folder case fails saying so, and the unwritable
// one uses chmod, which stops any user but root.
import { execFileSync } from "node:child_process";
import { chmodSync, closeSync, mkdirSync, openSync, readdirSync, rmSync, writeFileSync, writeSync } from "node:fs";
import { join } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { scriptAttachments, type AttachmentScript } from "../../testing/control-plane";
import { BUCKET_HOST, startObjectStorage, type ObjectStorage } from "../../testing/object-storage/object-storage.ts";
import { AttachmentPreviewKind, AttachmentStatus } from "../../web/api/gen/mirtolex/attachment/v1/attachment_pb.ts";
import { MessageAuthor, ThreadService } from "../../web/api/gen/mirtolex/thread/v1/thread_pb.ts";
import { poll } from "../support/poll.ts";
import { launchShell, type RunningShell } from "../support/shell.ts";
import { addRun } from "../sidebar/sidebar-world.ts";
import { startWorldShell, testShellBinary, type WorldShell } from "../sidebar/world-shell.ts";

const NOTES = Buffer.from("notes of the session\n".repeat(2_000));
// Large enough that the SVG cannot fit into what is left of a full folder.
const DIAGRAM = ["graph TD", ...Array.from({ length: 60 }, (_, i) => `  step${i}[Step ${i} of the plan] --> step${i + 1}`)].join("\n");
const DIAGRAM_BUTTON = 'button[aria-label$=" as SVG"]';

/** Mounts a tmpfs on the folder, or says why it could not. */
function mountTmpfs(folder: string, options: string): string | null {
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", options, "tmpfs", folder], { stdio: ["ignore", "ignore", "pipe"] });
    return null;
  } catch (error) {
    return String((error as { stderr?: Buffer }).stderr ?? error).trim();
  }
}

/** Writes until the file system takes no more. */
function fill(path: string): void {
  const fd = openSync(path, "w");
  const chunk = Buffer.alloc(16 * 1024, 0x66);
  try {
    for (let size = chunk.length; size > 0; size >>= 1) {
      for (;;) {
        try {
          if (writeSync(fd, chunk, 0, size) < size) break;
        } catch {
          break;
        }
      }
    }
  } finally {
    closeSync(fd);
  }
}

describe("downloads that cannot be saved, in the real shell", () => {
  let storage: ObjectStorage;
  let world: WorldShell;
  let attachments: AttachmentScript;
  let shell: RunningShell | undefined;
  let downloads: string;
  let mounted = false;
  let mountRefusal: string | null = null;

  const run = <T>(script: string, args: unknown[] = []) => shell!.session.execute<T>(script, args);
  const until = (script: string, what: string, args: unknown[] = [], timeoutMs?: number) =>
    poll(async () => ((await run<boolean | null>(script, args)) ? true : undefined), what, timeoutMs);
  const toasts = () => run<string[]>("return Array.from(document.querySelectorAll('[data-slot=toast]'), (t) => t.innerText)");
  const click = (selector: string) => run("document.querySelector(arguments[0]).click(); return null", [selector]);
  const NOTES_BUTTON = 'button[aria-label="Download notes.txt"]';
  const toastSaying = (title: string, reason: RegExp) =>
    poll(async () => ((await toasts()).some((text) => text.includes(title) && reason.test(text)) ? true : undefined), `the toast "${title}"`);

  beforeAll(async () => {
    storage = await startObjectStorage();
    world = await startWorldShell((seeded) => {
      seeded.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
      seeded.projects.set("org_a", [{ id: "p1", name: "Web console" }]);
      addRun(seeded, { id: "r-files", projectId: "p1", title: "Files to keep", primaryThreadId: "th_files" });
    });
    attachments = scriptAttachments(storage);
    attachments.install(world.plane);
    await attachments.seed(
      { id: "att_notes", projectId: "p1", name: "notes.txt", mimeType: "text/plain", sizeBytes: BigInt(NOTES.byteLength), sha256: "" },
      NOTES,
    );
    const notes = {
      id: "att_notes", name: "notes.txt", mimeType: "text/plain", sizeBytes: BigInt(NOTES.byteLength),
      status: AttachmentStatus.READY, previewKind: AttachmentPreviewKind.TEXT,
    };
    world.plane.handle(ThreadService, {
      getThreadMessages: () => ({
        messages: [
          { id: "m1", threadId: "th_files", runId: "r-files", author: MessageAuthor.USER, attachments: [notes],
            blocks: [{ block: { case: "text", value: { text: "Keep these notes." } } }] },
          { id: "m2", threadId: "th_files", runId: "r-files", author: MessageAuthor.AGENT,
            blocks: [{ block: { case: "text", value: { text: "Here is the plan:\n\n```mermaid\n" + DIAGRAM + "\n```\n" } } }] },
        ],
      }),
    });

    const env = world.profile.env;
    env.MZX_TEST_STORAGE_PORT = String(storage.port);
    env.MZX_TEST_STORAGE_CA = storage.ca.caFile;
    env.MZX_TEST_STORAGE_HOSTS = BUCKET_HOST;
    mkdirSync(env.XDG_CONFIG_HOME!, { recursive: true });
    writeFileSync(join(env.XDG_CONFIG_HOME!, "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    downloads = join(env.HOME!, "Downloads");
    mkdirSync(downloads, { recursive: true });
    mountRefusal = mountTmpfs(downloads, "size=64k");
    mounted = mountRefusal === null;

    shell = await launchShell({ binary: testShellBinary, profile: world.profile });
    await until("return Boolean(document.querySelector('[data-session-row=\"r-files\"] a'))", "the run's row", [], 30_000);
    await run("document.querySelector('[data-session-row=\"r-files\"] a').click(); return null");
    await until("return Boolean(document.querySelector(arguments[0]))", "the attachment tile", [NOTES_BUTTON], 30_000);
    await until("return Boolean(document.querySelector(arguments[0]))", "the diagram", [DIAGRAM_BUTTON], 30_000);
  });

  afterAll(async () => {
    await shell?.close();
    if (mounted) execFileSync("umount", ["-l", downloads]);
    else if (downloads) chmodSync(downloads, 0o755);
    await world?.close();
    await storage?.close();
  });

  it("tells a download into a full Downloads folder and leaves no file", async () => {
    expect(mountRefusal, "a full Downloads folder needs a tmpfs mounted on it").toBeNull();
    fill(join(downloads, "filler"));

    await click(NOTES_BUTTON);
    await toastSaying("Couldn't download notes.txt", /The attachment could not be saved: No space left on device/);
    await click(DIAGRAM_BUTTON);
    await toastSaying("Couldn't download diagram-", /\.svg[\s\S]*The file could not be saved: .+/);
    // The page's own download fails in WebKit's network process: give it time to clean up.
    await poll(() => (readdirSync(downloads).join() === "filler" ? true : undefined), "only the filler left");
    rmSync(join(downloads, "filler"));
  });

  it("tells a download into an unwritable Downloads folder and leaves no file", async () => {
    // Root writes through permission bits; a read-only mount stops it.
    if (process.getuid?.() === 0) expect(mountRefusal, "root needs a read-only mount to be refused").toBeNull();
    if (mounted) execFileSync("mount", ["-o", "remount,ro", downloads]);
    else chmodSync(downloads, 0o555);
    const refused = mounted ? /Read-only file system/ : /Permission denied/;

    await click(NOTES_BUTTON);
    await toastSaying("Couldn't download notes.txt", new RegExp(`The attachment could not be saved: ${refused.source}`));
    await click(DIAGRAM_BUTTON);
    await toastSaying("Couldn't download diagram-", new RegExp(`The file could not be saved: ${refused.source}`));
    expect(readdirSync(downloads)).toEqual([]);
    if (mounted) execFileSync("mount", ["-o", "remount,rw", downloads]);
  });
});
