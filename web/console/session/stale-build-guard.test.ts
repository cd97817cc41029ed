import { describe, expect, it } from "vitest";
import { memoryArea, refusingArea } from "./test-support/storage-areas.ts";
import { isStaleBuildError, reloadOnce } from "./stale-build-guard.ts";

describe("StaleBuildGuard", () => {
  it.each([
    [Object.assign(new Error("x"), { name: "UnrecognizedActionError" }), true],
    [new Error('Server Action "abc" was not found on the server.'), true],
    [new Error("Failed to find Server Action"), true],
    [new Error("The message could not be sent."), false],
    ["failed to find server action", false],
    [null, false],
  ])("%s is a stale-build error: %s", (error, stale) => {
    expect(isStaleBuildError(error)).toBe(stale);
  });

  it("reloads once per release and path", () => {
    const storage = memoryArea();
    let reloads = 0;
    const reload = () => void (reloads += 1);
    expect(reloadOnce({ storage, reload, path: "/projects/p1" })).toBe(true);
    expect(reloadOnce({ storage, reload, path: "/projects/p1" })).toBe(false);
    expect(reloadOnce({ storage, reload, path: "" })).toBe(true);
    expect(reloadOnce({ storage, reload, path: "/projects/p1", release: " 1.2.3 " })).toBe(true);
    expect(reloads).toBe(3);
    expect([...storage.items.keys()]).toEqual([
      "mirtolex:server-action-reload:unknown:/projects/p1",
      "mirtolex:server-action-reload:unknown:/",
      "mirtolex:server-action-reload:1.2.3:/projects/p1",
    ]);
    expect(storage.items.get("mirtolex:server-action-reload:unknown:/")).toBe("attempted");
  });

  it.each([
    ["missing", null],
    ["refusing", refusingArea()],
  ])("never reloads with %s storage, so a page cannot loop", (_name, storage) => {
    let reloads = 0;
    expect(reloadOnce({ storage, reload: () => void (reloads += 1), path: "/" })).toBe(false);
    expect(reloads).toBe(0);
  });
});
