import { describe, expect, it } from "vitest";

import { launchDrafts } from "./launch-drafts.ts";

function memoryStorage() {
  const items = new Map<string, string>();
  return { items, getItem: (key: string) => items.get(key) ?? null, setItem: (key: string, value: string) => void items.set(key, value), removeItem: (key: string) => void items.delete(key) };
}

describe("launch drafts", () => {
  it("keep a non-blank task per project and agent, read once", () => {
    const storage = memoryStorage();
    const drafts = launchDrafts(storage);
    drafts.save("p1", "a1", "Fix the login");
    drafts.save("p1", "a2", "   ");
    expect([...storage.items.keys()]).toEqual(["mirtolex:session-draft:p1:a1"]);
    expect(drafts.take("p1", "a1")).toBe("Fix the login");
    expect(drafts.take("p1", "a1")).toBe("");
  });

  it("tolerate a storage that throws or is missing", () => {
    const broken = { getItem: () => { throw new Error("denied"); }, setItem: () => { throw new Error("full"); }, removeItem: () => { throw new Error("denied"); } };
    for (const drafts of [launchDrafts(broken), launchDrafts(null)]) {
      expect(() => drafts.save("p", "a", "text")).not.toThrow();
      expect(drafts.take("p", "a")).toBe("");
      expect(() => drafts.remove("p", "a")).not.toThrow();
    }
  });
});
