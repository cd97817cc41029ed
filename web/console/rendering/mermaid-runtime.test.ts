import { describe, expect, it, vi } from "vitest";

import { createMermaidSource, createRenderQueue, diagramElementId, diagramSource, ISOLATED_LOAD_FAILED, mermaidConfig, type MermaidApi } from "./mermaid-runtime.ts";

describe("diagramSource", () => {
  it.each([
    ["", null],
    ["   ", null],
    ["graph", null],
    ["graph TD", "graph TD"],
    ["graph TD\n  A[<b>Bold</b> <span class='x'>s</span>] --> B", "graph TD\n  A[Bold s] --> B"],
    ["graph TD\n  A --> B\n  click A \"https://x\"\n  B", "graph TD\n  A --> B\n\n  B"],
    ["sequenceDiagram\n  link Alice: Site @ https://x\n  links Bob: {}\n  Alice->>Bob: hi", "sequenceDiagram\n\n\n  Alice->>Bob: hi"],
  ])("%j", (source, rendered) => expect(diagramSource(source)).toBe(rendered));
});

describe("the Mermaid set-up", () => {
  it("keeps only letters, digits, _ and - in the element id", () => expect(diagramElementId(":r1: «x»")).toBe("mermaid-r1x"));

  it.each([
    ["dark", "dark"],
    ["light", "neutral"],
    ["system", "neutral"],
  ] as const)("renders strictly, without HTML labels, in the %s page theme", (page, theme) =>
    expect(mermaidConfig(page)).toEqual({ startOnLoad: false, securityLevel: "strict", theme, htmlLabels: false, flowchart: { htmlLabels: false } }),
  );

  it("falls back to the bundle when the frame fails, and retries a failed load on next use", async () => {
    const api = { initialize: vi.fn(), render: vi.fn() } as unknown as MermaidApi;
    const isolated = vi.fn(() => Promise.reject(new Error(ISOLATED_LOAD_FAILED)));
    const bundled = vi.fn().mockRejectedValueOnce(new Error("offline")).mockResolvedValue(api);
    const source = createMermaidSource({ isolated, bundled });
    await expect(source()).rejects.toThrow("offline");
    await expect(source()).resolves.toBe(api);
    await expect(source()).resolves.toBe(api);
    expect(isolated).toHaveBeenCalledTimes(2);
    expect(bundled).toHaveBeenCalledTimes(2);
  });

  it("runs renders one at a time and goes on after a failure", async () => {
    const queue = createRenderQueue(() => Promise.resolve());
    const order: string[] = [];
    let release: (value: string) => void = () => {};
    const held = new Promise<string>((done) => (release = done));
    const first = queue(() => held.then((value) => (order.push(value), value)));
    const second = queue(async () => {
      order.push("second");
      throw new Error("bad diagram");
    });
    const third = queue(async () => (order.push("third"), "third"));
    await new Promise((done) => setTimeout(done, 10));
    expect(order).toEqual([]);
    release("first");
    await first;
    await expect(second).rejects.toThrow("bad diagram");
    await third;
    expect(order).toEqual(["first", "second", "third"]);
  });
});
