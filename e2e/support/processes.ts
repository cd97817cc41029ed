// Processes read from /proc: whole trees (a browser is a UI process with web and network
// processes under it), what they hold resident, and ending them.

import { readdirSync, readFileSync } from "node:fs";

function numericEntries(): number[] {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .map(Number);
}

/** Parent id and state of a live process, or undefined when it is gone or a zombie. */
function statOf(pid: number): { parent: number; state: string } | undefined {
  try {
    // The command name may hold spaces and parentheses: the fields start after the last ") ".
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(") ") + 2).split(" ");
    const state = fields[0] ?? "";
    if (state === "Z" || state === "X") return undefined;
    return { parent: Number(fields[1]), state };
  } catch {
    return undefined;
  }
}

/** `root` and every live process below it. */
export function processTree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const pid of numericEntries()) {
    const stat = statOf(pid);
    if (!stat) continue;
    children.set(stat.parent, [...(children.get(stat.parent) ?? []), pid]);
  }
  if (!statOf(root)) return [];
  const tree: number[] = [];
  const pending = [root];
  while (pending.length) {
    const pid = pending.pop()!;
    tree.push(pid);
    pending.push(...(children.get(pid) ?? []));
  }
  return tree;
}

/** Live processes whose environment carries `HOME=home`: everything one launch profile started. */
export function processesWithHome(home: string): number[] {
  return processesWithEnvironment(`HOME=${home}`);
}

/** Live processes other than this one whose environment holds `entry` ("NAME=value"). */
export function processesWithEnvironment(entry: string): number[] {
  return numericEntries().filter((pid) => {
    if (pid === process.pid || !statOf(pid)) return false;
    try {
      return readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(entry);
    } catch {
      return false;
    }
  });
}

/** The resident set of each process summed, in bytes (shared pages count once per process). */
export function residentBytes(pids: number[]): number {
  let total = 0;
  for (const pid of pids) {
    try {
      const match = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (match) total += Number(match[1]) * 1024;
    } catch {
      // The process ended while we looked.
    }
  }
  return total;
}

function signal(pids: number[], name: NodeJS.Signals) {
  for (const pid of pids) {
    try {
      process.kill(pid, name);
    } catch {
      // Already gone.
    }
  }
}

/** Asks each process to end, and kills those still there after `graceMs`. */
export async function endProcesses(pids: number[], graceMs = 3_000): Promise<void> {
  signal(pids, "SIGTERM");
  const deadline = Date.now() + graceMs;
  let alive = pids.filter((pid) => statOf(pid));
  while (alive.length && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 25));
    alive = alive.filter((pid) => statOf(pid));
  }
  signal(alive, "SIGKILL");
}
