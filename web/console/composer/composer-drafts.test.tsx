import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { DRAFT_LIFETIME_MS, readDraft, sweepDrafts, writeDraft, type DraftStorage } from "./composer-drafts.ts";
import { useComposerDraft } from "./use-composer-draft.ts";
import { draftArea } from "./test-support/draft-area.ts";


const T0 = 1_700_000_000_000;
const record = (text: string, savedAt: number) => JSON.stringify({ text, savedAt });

afterEach(cleanup);

describe("draft records", () => {
  it.each<[string, string | undefined, number, string]>([
    ["saved just inside 30 days", record("keep me", T0), T0 + DRAFT_LIFETIME_MS, "keep me"],
    ["saved 30 days and 1 ms ago", record("too old", T0), T0 + DRAFT_LIFETIME_MS + 1, ""],
    ["missing", undefined, T0, ""],
    ["not JSON", "{oops", T0, ""],
    ["a record without a time", JSON.stringify({ text: "x" }), T0, ""],
    ["a list", "[1,2]", T0, ""],
    ["text that is not a text", JSON.stringify({ text: 5, savedAt: T0 }), T0, ""],
  ])("a draft %s reads as %j", (_, stored, now, expected) => {
    const storage = draftArea(stored === undefined ? {} : { "mzx:composer-draft:r1": stored });
    expect(readDraft("r1", now, { storage })).toBe(expected);
  });

  it("stores text with its time, and a blank draft removes the key", () => {
    const storage = draftArea();
    writeDraft("r1", "hello", T0, { storage });
    expect(JSON.parse(storage.items.get("mzx:composer-draft:r1") ?? "")).toEqual({ text: "hello", savedAt: T0 });
    writeDraft("r1", "  \n ", T0 + 1, { storage });
    expect(storage.items.has("mzx:composer-draft:r1")).toBe(false);
  });

  it("the sweep drops unreadable and expired drafts and nothing else", () => {
    const storage = draftArea({
      "mzx:composer-draft:old": record("a", T0 - DRAFT_LIFETIME_MS - 1),
      "mzx:composer-draft:bad": "garbage",
      "mzx:composer-draft:fresh": record("b", T0),
      "other:key": "garbage",
    });
    sweepDrafts(T0, { storage });
    expect([...storage.items.keys()].sort()).toEqual(["mzx:composer-draft:fresh", "other:key"]);
  });

  it("a refusing storage reads as empty and never throws", () => {
    const refuse = (): never => {
      throw new DOMException("denied", "SecurityError");
    };
    const storage = { length: 1, key: refuse, getItem: refuse, setItem: refuse, removeItem: refuse } as DraftStorage;
    expect(readDraft("r1", T0, { storage })).toBe("");
    expect(() => writeDraft("r1", "x", T0, { storage })).not.toThrow();
    expect(() => sweepDrafts(T0, { storage })).not.toThrow();
  });
});

describe("useComposerDraft", () => {
  let setText: (text: string) => void = () => {};
  function Probe({ runId, storage, now }: { runId: string; storage: DraftStorage; now: () => number }) {
    const [text, set] = useComposerDraft(runId, { storage, now });
    setText = set;
    return <output>{text}</output>;
  }

  it("on first mount sweeps, then fills in the stored draft; a draft past 30 days is gone", async () => {
    const storage = draftArea({
      "mzx:composer-draft:r1": record("welcome back", T0 - 5),
      "mzx:composer-draft:r2": record("expired", T0 - DRAFT_LIFETIME_MS - 1),
    });
    const view = render(<Probe runId="r1" storage={storage} now={() => T0} />);
    await act(async () => {});
    expect(view.container.textContent).toBe("welcome back");
    expect(storage.items.has("mzx:composer-draft:r2")).toBe(false);
  });

  it("text typed before the stored draft arrives wins", async () => {
    const storage = draftArea({ "mzx:composer-draft:r1": record("stored", T0) });
    const view = render(<Probe runId="r1" storage={storage} now={() => T0} />);
    act(() => setText("typed first"));
    await act(async () => {});
    expect(view.container.textContent).toBe("typed first");
  });

  it("a key switch shows that key's draft and never writes one run's text under another's key", async () => {
    const storage = draftArea({ "mzx:composer-draft:r2": record("second run", T0) });
    const view = render(<Probe runId="r1" storage={storage} now={() => T0} />);
    await act(async () => {});
    act(() => setText("first run"));
    view.rerender(<Probe runId="r2" storage={storage} now={() => T0} />);
    await act(async () => {});
    expect(view.container.textContent).toBe("second run");
    expect(JSON.parse(storage.items.get("mzx:composer-draft:r1") ?? "").text).toBe("first run");
    expect(JSON.parse(storage.items.get("mzx:composer-draft:r2") ?? "").text).toBe("second run");
    act(() => setText("edited second"));
    expect(JSON.parse(storage.items.get("mzx:composer-draft:r1") ?? "").text).toBe("first run");
    expect(JSON.parse(storage.items.get("mzx:composer-draft:r2") ?? "").text).toBe("edited second");
  });
});
