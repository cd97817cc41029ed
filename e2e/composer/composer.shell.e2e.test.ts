// The session dock in the real shell (CMake target mzx-composer-shell): the system clipboard,
// pasting through the shell's Edit accelerators, and drafts kept in the profile's storage.
import { resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { launchShell, localStorageOnDisk, makeProfile, type RunningShell, type ShellProfile } from "../support/shell.ts";
import { driverUrlOf, press } from "../ui/webdriver-keys";

const composerShell = resolve(process.env.MZX_COMPOSER_SHELL ?? "build/dev/shell/mzx-composer-shell");
// Nothing listens here: the controller keeps trying while the box still takes text.
const NO_PLANE = "https://127.0.0.1:9";

describe("the session dock in the real shell", () => {
  let shell: RunningShell;
  let profile: ShellProfile;
  let driverUrl: string;
  const run = <T>(script: string, args: unknown[] = []) => shell.session.execute<T>(script, args);
  const key = (chord: string) => press(driverUrl, shell.session.id, chord);
  const waitUntil = async (script: string, what: string, args: unknown[] = []) => {
    const deadline = Date.now() + 8_000;
    while (!(await run<boolean>(script, args))) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await new Promise((done) => setTimeout(done, 50));
    }
  };
  const launch = async () => {
    shell = await launchShell({ binary: composerShell, profile, loadedWhen: "window.composerPage" });
    driverUrl = driverUrlOf(shell.driver.spawnargs);
  };
  const mount = async (copyText: string) => {
    await run("window.composerPage.mount(arguments[0])", [{ baseUrl: NO_PLANE, runId: "run_1", copyText }]);
    await waitUntil("return !!document.querySelector('textarea[aria-label=Message]')", "the composer");
    // The stored draft comes in a render after the box: text selected before then is not what it replaces.
    await waitUntil(
      "return document.querySelector('textarea[aria-label=Message]').value === (JSON.parse(localStorage.getItem('mzx:composer-draft:run_1') ?? '{}').text ?? '')",
      "the stored draft in the box",
    );
  };
  /** A trusted click at the element's centre, as from the mouse. */
  const click = async (selector: string) => {
    const [x, y] = await run<[number, number]>(
      "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]",
      [selector],
    );
    const response = await fetch(`${driverUrl}/session/${shell.session.id}/actions`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({
        actions: [
          {
            type: "pointer",
            id: "mouse",
            parameters: { pointerType: "mouse" },
            actions: [
              { type: "pointerMove", x, y, origin: "viewport" },
              { type: "pointerDown", button: 0 },
              { type: "pointerUp", button: 0 },
            ],
          },
        ],
      }),
    });
    if (!response.ok) throw new Error(`click failed: ${response.status} ${await response.text()}`);
    await fetch(`${driverUrl}/session/${shell.session.id}/actions`, { method: "DELETE" });
  };
  const boxValue = () => run<string>("return document.querySelector('textarea[aria-label=Message]').value");
  const copyThenPaste = async (text: string) => {
    await mount(text);
    await click("button[aria-label=Copy]");
    await waitUntil("return document.querySelector('button[aria-label=Copy]').dataset.state === 'copied'", "the copy");
    await run("const box = document.querySelector('textarea[aria-label=Message]'); box.focus(); box.select()");
    await key("Control+v");
    await waitUntil("return document.querySelector('textarea[aria-label=Message]').value.length > 0", "the paste");
  };

  beforeAll(async () => {
    profile = makeProfile();
    await launch();
  });
  afterAll(async () => {
    await shell?.close();
    profile?.remove();
  });

  it("a Copy click, then Ctrl+V in the composer, pastes that text", async () => {
    await copyThenPaste("copied from the transcript");
    await expect.poll(() => boxValue()).toBe("copied from the transcript");
  });

  it("a paste over 5,000 characters stays text in the box", async () => {
    const long = `${"0123456789".repeat(600)}end`;
    await copyThenPaste(long);
    await expect.poll(() => boxValue()).toBe(long);
    expect(await run<number>("return document.querySelectorAll('[data-attachment], [data-slot=attachment]').length")).toBe(0);
  });

  it("a draft survives a relaunch with the same profile", async () => {
    await mount("");
    await run("const box = document.querySelector('textarea[aria-label=Message]'); box.focus(); box.select()");
    await key("Backspace");
    await key("kept across launches");
    await waitUntil("return (localStorage.getItem('mzx:composer-draft:run_1') ?? '').includes('kept across launches')", "the stored draft");
    await localStorageOnDisk(profile, "kept across launches");
    await shell.close();
    await launch();
    await mount("");
    await waitUntil("return document.querySelector('textarea[aria-label=Message]').value === 'kept across launches'", "the draft after the relaunch");
  });
});
