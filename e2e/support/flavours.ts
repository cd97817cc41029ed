// The build flavours (config/flavours.json), and the one a build folder makes its product as.

import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";

export type FlavourName = "production" | "staging" | "development";

export interface Flavour {
  readonly name: FlavourName;
  readonly bundleIdentifier: string;
  readonly deepLinkScheme: string;
  readonly programName: string;
  readonly desktopName: string;
}

const table = JSON.parse(readFileSync("config/flavours.json", "utf8")) as Record<FlavourName, Omit<Flavour, "name">>;

export const flavours = Object.fromEntries(
  (Object.keys(table) as FlavourName[]).map((name) => [name, { name, ...table[name] }]),
) as Readonly<Record<FlavourName, Flavour>>;

/**
 * The flavour of the product binary at `binary`: MZX_FLAVOUR in the CMake cache of the build
 * folder around it. Test shells are built as production whatever the cache says.
 */
export function productFlavour(binary: string): Flavour {
  for (let folder = dirname(binary); folder !== dirname(folder); folder = dirname(folder)) {
    const cache = join(folder, "CMakeCache.txt");
    if (!existsSync(cache)) continue;
    const name = /^MZX_FLAVOUR:STRING=(\w+)$/m.exec(readFileSync(cache, "utf8"))?.[1] as FlavourName | undefined;
    return flavours[name ?? "production"] ?? flavours.production;
  }
  return flavours.production;
}
