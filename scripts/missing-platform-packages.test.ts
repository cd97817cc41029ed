import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { expect, it } from "vitest";

const script = resolve("scripts/missing-platform-packages.mjs");
const here = { os: [process.platform], cpu: [process.arch] };
const elsewhere = { os: [process.platform === "linux" ? "darwin" : "linux"], cpu: [process.arch] };

it("names only this machine's optional packages that node_modules lacks", () => {
  const folder = mkdtempSync(join(tmpdir(), "platform-packages-"));
  const packages = {
    "": { name: "app" },
    "node_modules/binding-here": { optional: true, ...here },
    "node_modules/binding-installed": { optional: true, ...here },
    "node_modules/binding-elsewhere": { optional: true, ...elsewhere },
    "node_modules/binding-not-elsewhere": { optional: true, os: [`!${elsewhere.os[0]}`], cpu: [process.arch] },
    "node_modules/tool/node_modules/nested-binding": { optional: true, ...here },
    "node_modules/plain-missing": {},
  };
  writeFileSync(join(folder, "package-lock.json"), JSON.stringify({ packages }));
  mkdirSync(join(folder, "node_modules/binding-installed"), { recursive: true });
  const run = spawnSync("node", [script], { cwd: folder, encoding: "utf8" });
  expect(run.stdout.trim().split("\n").sort()).toEqual([
    "node_modules/binding-here",
    "node_modules/binding-not-elsewhere",
    "node_modules/tool/node_modules/nested-binding",
  ]);
  expect(run.status).toBe(1);

  for (const path of ["node_modules/binding-here", "node_modules/binding-not-elsewhere", "node_modules/tool/node_modules/nested-binding"]) {
    mkdirSync(join(folder, path), { recursive: true });
  }
  expect(spawnSync("node", [script], { cwd: folder, encoding: "utf8" })).toMatchObject({ stdout: "", status: 0 });
});
