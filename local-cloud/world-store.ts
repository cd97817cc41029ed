// The local cloud's data on disk, so a run with --keep finds its organisation, sessions and
// their stored conversations as the last one left them.
import { existsSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { newWorld, type SidebarWorld, type WorldFolder, type WorldRun, type WorldSandbox } from "../e2e/sidebar/sidebar-world.ts";
import type { FinishedTurn } from "../testing/sandbox/chat-sandbox.ts";

/** The control plane's records, and each run's stored conversation. */
export interface LocalWorld {
  readonly world: SidebarWorld;
  /** The turns stored before this start, by run id (the live runtimes add their own). */
  readonly storedTurns: Map<string, FinishedTurn[]>;
}

interface Saved {
  readonly version: 1;
  readonly organizations: SidebarWorld["organizations"];
  readonly projects: [string, { id: string; name: string }[]][];
  readonly runs: WorldRun[];
  readonly folders: WorldFolder[];
  readonly sandboxes: (Omit<WorldSandbox, "version"> & { version: string })[];
  readonly nextId: number;
  readonly turns: [string, FinishedTurn[]][];
}

const FILE = "world.json";

export function savedWorldExists(folder: string): boolean {
  return existsSync(join(folder, FILE));
}

export function loadWorld(folder: string): LocalWorld {
  const saved = JSON.parse(readFileSync(join(folder, FILE), "utf8")) as Saved;
  if (saved.version !== 1) throw new Error(`${join(folder, FILE)} is of another version; run without --keep to start again`);
  const world = newWorld();
  world.organizations.push(...saved.organizations);
  for (const [organization, projects] of saved.projects) world.projects.set(organization, projects);
  world.runs.push(...saved.runs);
  world.folders.push(...saved.folders);
  for (const sandbox of saved.sandboxes) world.sandboxes.set(sandbox.id, { ...sandbox, version: BigInt(sandbox.version) });
  world.nextId = saved.nextId;
  return { world, storedTurns: new Map(saved.turns) };
}

/** `turnsOf` gives every stored turn of a run, the live runtime's included. */
export function saveWorld(folder: string, { world }: LocalWorld, turnsOf: (runId: string) => readonly FinishedTurn[]): void {
  const saved: Saved = {
    version: 1,
    organizations: world.organizations,
    projects: [...world.projects],
    runs: world.runs,
    folders: world.folders,
    sandboxes: [...world.sandboxes.values()].map((sandbox) => ({ ...sandbox, version: sandbox.version.toString() })),
    nextId: world.nextId,
    turns: world.runs.map((run) => [run.id, [...turnsOf(run.id)]] as [string, FinishedTurn[]]).filter(([, turns]) => turns.length > 0),
  };
  // Written aside and moved in place, so a run stopped mid-write keeps the previous file.
  const file = join(folder, FILE);
  writeFileSync(`${file}.tmp`, JSON.stringify(saved));
  renameSync(`${file}.tmp`, file);
}
