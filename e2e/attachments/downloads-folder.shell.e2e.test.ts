// Downloads on a desktop whose download folder is not configured (no user-dirs.dirs), in the real
// shell: a code block's download goes into "Downloads" in the home folder, made for it, and when
// that folder cannot be made the toast says why.
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { MessageAuthor, ThreadService, ToolCallStatus, ToolKind } from "../../web/api/gen/mirtolex/thread/v1/thread_pb.ts";
import { poll } from "../support/poll.ts";
import { launchShell, type RunningShell } from "../support/shell.ts";
import { addRun } from "../sidebar/sidebar-world.ts";
import { startWorldShell, testShellBinary, type WorldShell } from "../sidebar/world-shell.ts";

const CODE = "const answer = 42;";
const CODE_BUTTON = 'button[aria-label="Download snippet.ts"]';
// The file the agent read, under the transcript's folded exploration row.
const EXPLORED = "[data-tool-group] > button[aria-expanded]";
const READ = '[data-tool-group-member="c-read"] button[aria-expanded]';

describe("downloads without a configured download folder, in the real shell", () => {
  let world: WorldShell;
  let shell: RunningShell | undefined;
  let downloads: string;

  const run = <T>(script: string, args: unknown[] = []) => shell!.session.execute<T>(script, args);
  const until = (script: string, what: string, args: unknown[] = []) =>
    poll(async () => ((await run<boolean | null>(script, args)) ? true : undefined), what, 30_000);
  const toasts = () => run<string[]>("return Array.from(document.querySelectorAll('[data-slot=toast]'), (t) => t.innerText)");

  beforeAll(async () => {
    world = await startWorldShell((seeded) => {
      seeded.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
      seeded.projects.set("org_a", [{ id: "p1", name: "Web console" }]);
      addRun(seeded, { id: "r-code", projectId: "p1", title: "Write the answer", primaryThreadId: "th_code" });
    });
    world.plane.handle(ThreadService, {
      getThreadMessages: () => ({
        messages: [
          { id: "m1", threadId: "th_code", runId: "r-code", author: MessageAuthor.AGENT,
            blocks: [{ block: { case: "text", value: { text: "Reading the answer." } } }, { block: { case: "toolCall", value: {
              toolCallId: "c-read", title: "Read src/answer.ts", kind: ToolKind.READ, status: ToolCallStatus.COMPLETED,
              rawInputJson: new TextEncoder().encode(JSON.stringify({ file_path: "src/answer.ts" })),
              content: [{ block: { case: "text", value: { text: CODE } } }],
            } } }] },
        ],
      }),
    });
    const env = world.profile.env;
    downloads = join(env.HOME!, "Downloads");
    expect(existsSync(join(env.XDG_CONFIG_HOME!, "user-dirs.dirs"))).toBe(false);

    shell = await launchShell({ binary: testShellBinary, profile: world.profile });
    await until("return Boolean(document.querySelector('[data-session-row=\"r-code\"] a'))", "the run's row");
    await run("document.querySelector('[data-session-row=\"r-code\"] a').click(); return null");
    const open = (selector: string, what: string) =>
      until("const b = document.querySelector(arguments[0]); if (b && b.getAttribute('aria-expanded') !== 'true') b.click(); return b?.getAttribute('aria-expanded') === 'true'", what, [selector]);
    await open(EXPLORED, "the exploration row open");
    await open(READ, "the read file open");
    await until("return Boolean(document.querySelector(arguments[0]))", "the code block", [CODE_BUTTON]);
  });

  afterAll(async () => {
    await shell?.close();
    await world?.close();
  });

  it("saves a code block into Downloads in the home folder, made for it", async () => {
    expect(existsSync(downloads)).toBe(false);
    await run("document.querySelector(arguments[0]).click(); return null", [CODE_BUTTON]);
    const saved = join(downloads, "snippet.ts");
    // The file is reserved empty first and filled after.
    await poll(() => (existsSync(saved) && readFileSync(saved, "utf8") === CODE ? true : undefined), "the saved file");
  });

  it("says why when the folder cannot be made", async () => {
    rmSync(downloads, { recursive: true, force: true });
    writeFileSync(downloads, "not a folder");
    await run("document.querySelector(arguments[0]).click(); return null", [CODE_BUTTON]);
    const reason = `The file could not be saved: the folder ${downloads} could not be made: File exists`;
    await poll(async () => ((await toasts()).some((text) => text.includes("Couldn't download snippet.ts") && text.includes(reason)) ? true : undefined), "the toast");
    expect(readFileSync(downloads, "utf8")).toBe("not a folder");
  });
});
