// Prints {"<path>": "'sha256-…'"} for every script of a page build, computed by Node's crypto.
import { createHash } from "node:crypto";
import { readFileSync, readdirSync } from "node:fs";
import { join, relative, sep } from "node:path";

const root = process.argv[2];
const hashes = {};
for (const entry of readdirSync(root, { recursive: true, withFileTypes: true })) {
  const file = join(entry.parentPath ?? entry.path, entry.name);
  if (!entry.isFile() || !/\.m?js$/.test(entry.name)) continue;
  const digest = createHash("sha256").update(readFileSync(file)).digest("base64");
  hashes["/" + relative(root, file).split(sep).join("/")] = `'sha256-${digest}'`;
}
process.stdout.write(JSON.stringify(hashes));
