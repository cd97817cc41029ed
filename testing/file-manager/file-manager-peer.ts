// The desktop's file manager for a test: file_manager_peer.py owning org.freedesktop.FileManager1
// on the test's session bus, recording what it was asked to show.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

export interface FileManagerCall {
  readonly call: "ShowItems" | "ShowFolders" | "ShowItemProperties";
  readonly uris: readonly string[];
  readonly startupId: string;
}

export interface FileManagerPeer {
  /** Every call so far, in order. */
  readonly calls: readonly FileManagerCall[];
  close(): Promise<void>;
}

const peerScript = fileURLToPath(new URL("./file_manager_peer.py", import.meta.url));

/** Needs a session bus of the test's own (scripts/with-desktop-session): it claims the name there. */
export async function startFileManagerPeer(): Promise<FileManagerPeer> {
  const peer = spawn("/usr/bin/python3", [peerScript], { stdio: ["pipe", "pipe", "inherit"] });
  const ended = new Promise<void>((done) => peer.once("exit", () => done()));
  const calls: FileManagerCall[] = [];
  const ready = new Promise<void>((done, fail) => {
    const timer = setTimeout(() => fail(new Error("the file manager peer did not start")), 10_000);
    peer.once("exit", (code) => fail(new Error(`the file manager peer ended (${String(code)})`)));
    createInterface({ input: peer.stdout! }).on("line", (line) => {
      const entry = JSON.parse(line) as FileManagerCall | { ready: true };
      if ("call" in entry) calls.push(entry);
      else {
        clearTimeout(timer);
        done();
      }
    });
  });
  try {
    await ready;
  } catch (failure) {
    peer.kill();
    await ended;
    throw failure;
  }
  return {
    calls,
    async close() {
      peer.stdin!.end();
      await Promise.race([ended, new Promise((settle) => setTimeout(settle, 3_000))]);
      if (peer.exitCode === null && peer.signalCode === null) peer.kill();
      await ended;
    },
  };
}
