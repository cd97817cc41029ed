// Lists the optional packages of package-lock.json built for this machine that node_modules lacks.
// npm ci drops an optional package whose download fails and still succeeds; the native bindings
// of the build tools are such packages, and without them the build fails much later.
import { existsSync, readFileSync } from "node:fs";

const lock = JSON.parse(readFileSync("package-lock.json", "utf8"));
const libc = process.report?.getReport().header.glibcVersionRuntime ? "glibc" : "musl";
const fits = (allowed, value) => !allowed || allowed.includes(value) || (allowed.some((entry) => entry.startsWith("!")) && !allowed.includes(`!${value}`));

const missing = Object.entries(lock.packages ?? {}).filter(
  ([path, entry]) =>
    path !== "" &&
    entry.optional === true &&
    fits(entry.os, process.platform) &&
    fits(entry.cpu, process.arch) &&
    fits(entry.libc, libc) &&
    !existsSync(path),
);
for (const [path] of missing) console.log(path);
process.exit(missing.length > 0 ? 1 : 0);
