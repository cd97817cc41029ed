// The product's content-security policy for a page build, as the shell sends it with index.html
// (script hashes included), printed by the configuration tool of the native build.

import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { resolve } from "node:path";

const printConfig = resolve(process.env.MZX_PRINT_CONFIG ?? "build/dev/tools/mzx_print_config");

export function contentSecurityPolicy(distFolder: string): string {
  if (!existsSync(printConfig)) throw new Error(`${printConfig} is missing: build the native half first (scripts/build)`);
  const printed = JSON.parse(execFileSync(printConfig, [distFolder], { encoding: "utf8" })) as { indexHtmlPolicy?: string };
  if (!printed.indexHtmlPolicy) throw new Error("the configuration tool printed no policy");
  return printed.indexHtmlPolicy;
}
