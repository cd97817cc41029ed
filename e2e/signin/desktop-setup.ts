// A temporary XDG setup in a shell profile: the test browser as the https handler and the shell
// under test as the handler of the console's scheme, as a desktop session resolves them.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

import type { ShellProfile } from "../support/shell.ts";

export interface BrowserSetup {
  /** One JSON record a line: what the browser opened, what it got back, what it handed over. */
  readonly recordFile: string;
}

export function registerTestBrowser(
  profile: ShellProfile,
  options: { shellBinary: string; identityPort: number; identityCaFile: string },
): BrowserSetup {
  const applications = join(profile.env.XDG_DATA_HOME!, "applications");
  const config = profile.env.XDG_CONFIG_HOME!;
  mkdirSync(applications, { recursive: true });
  mkdirSync(config, { recursive: true });

  const recordFile = join(profile.root, "browser-record.jsonl");
  const settingsFile = join(profile.root, "browser-settings.json");
  writeFileSync(
    settingsFile,
    JSON.stringify({ record: recordFile, port: options.identityPort, caFile: options.identityCaFile }),
  );
  const browser = resolve("e2e/signin/test-browser.mjs");
  writeFileSync(
    join(applications, "mzx-test-browser.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Test Browser",
      `Exec=${process.execPath} ${browser} ${settingsFile} %u`,
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;",
      "",
    ].join("\n"),
  );
  writeFileSync(
    join(applications, "io.mirtolex.console.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Mirtolex Console",
      `Exec=${options.shellBinary} %u`,
      "MimeType=x-scheme-handler/mirtolex-console;",
      "",
    ].join("\n"),
  );
  writeFileSync(
    join(config, "mimeapps.list"),
    [
      "[Default Applications]",
      "x-scheme-handler/http=mzx-test-browser.desktop",
      "x-scheme-handler/https=mzx-test-browser.desktop",
      "x-scheme-handler/mirtolex-console=io.mirtolex.console.desktop",
      "",
    ].join("\n"),
  );
  return { recordFile };
}

/** The URLs the test browser was asked to open, in order. */
export function openedUrls(browser: BrowserSetup): string[] {
  if (!existsSync(browser.recordFile)) return [];
  return readFileSync(browser.recordFile, "utf8")
    .split("\n")
    .filter(Boolean)
    .flatMap((line) => {
      const record = JSON.parse(line) as { opened?: string };
      return record.opened === undefined ? [] : [record.opened];
    });
}
