import { describe, expect, it } from "vitest";

import { checkChartSpec, checkSketchScene } from "./figure-input.ts";
import { ownFontSources } from "./policy-shims.ts";

const reason = (checked: { ok: boolean; reason?: string }) => (checked.ok ? "ok" : checked.reason);
const sequence = (value: unknown) => JSON.stringify({ data: { sequence: value }, mark: "point" });

describe("checkChartSpec", () => {
  it.each([
    ['{"mark":"bar"}', "ok"],
    ["x".repeat(200_001), "spec too large"],
    ["{mark:", "not JSON"],
    ["[1,2]", "not a spec object"],
    ["null", "not a spec object"],
    ['"bar"', "not a spec object"],
    [sequence({ start: 0, stop: 100_000, step: 1 }), "sequence too long"],
    [sequence({ start: 0, stop: 10_000, step: 1 }), "ok"],
    [sequence({ start: 0, stop: 5 }), "sequence too long"],
    [sequence({ start: 0, stop: 100_000, step: 10 }), "ok"],
    [sequence({ start: 0, stop: 5, step: 0 }), "sequence too long"],
    [sequence({ stop: 5 }), "sequence too long"],
    [sequence({ start: "0", stop: 5, step: 1 }), "sequence too long"],
    [sequence("0..5"), "sequence too long"],
    [JSON.stringify({ layer: [{ transform: [{ sequence: { start: 0, stop: 1e9, step: 1, as: "x" } }] }] }), "sequence too long"],
  ])("%s", (source, expected) => expect(reason(checkChartSpec(source))).toBe(expected));
});

describe("checkSketchScene", () => {
  const rect = { type: "rectangle", x: 0, y: 0, width: 10, height: 10 };

  it.each([
    [JSON.stringify([rect]), "ok"],
    [JSON.stringify({ elements: [rect] }), "ok"],
    ["x".repeat(500_001), "scene too large"],
    ["[", "not JSON"],
    [JSON.stringify({ shapes: [rect] }), "no elements"],
    ["42", "no elements"],
    [JSON.stringify(Array.from({ length: 2_001 }, () => rect)), "too many elements"],
    [JSON.stringify([{ type: "image" }, { type: "iframe" }, { type: "embeddable" }, { type: "magicframe" }]), "no drawable elements"],
    [JSON.stringify([1, null, { x: 1 }, { type: 3 }]), "no drawable elements"],
  ])("%s", (source, expected) => expect(reason(checkSketchScene(source))).toBe(expected));

  it("drops what cannot be drawn and every link", () => {
    const checked = checkSketchScene(
      JSON.stringify({ elements: [{ type: "image" }, { ...rect, link: "https://x", label: { text: "a", link: "javascript:x" } }] }),
    );
    expect(checked).toEqual({ ok: true, value: { elements: [{ ...rect, label: { text: "a" } }] } });
  });

  it.each([
    ["#fff", "#fff"],
    ["#11223344", "#11223344"],
    ["transparent", "transparent"],
    ["red", undefined],
    ["#12", undefined],
    ["url(x)", undefined],
  ])("keeps the background %j only when it is a plain colour", (color, kept) => {
    const checked = checkSketchScene(JSON.stringify({ elements: [rect], appState: { viewBackgroundColor: color } }));
    expect(checked.ok ? checked.value.background : "rejected").toBe(kept);
  });
});

describe("ownFontSources", () => {
  const origin = "mzx://localhost/rendering.html";
  it.each([
    [
      'url(mzx://localhost/vendor/excalidraw/fonts/A.woff2) format("woff2"), url(https://cdn.example/A.woff2) format("woff2")',
      'url(mzx://localhost/vendor/excalidraw/fonts/A.woff2) format("woff2")',
    ],
    ['url("/fonts/B.woff2"), url(https://cdn.example/B.woff2)', 'url("/fonts/B.woff2")'],
    ["url(https://cdn.example/only.woff2)", "url(https://cdn.example/only.woff2)"],
    ["local(Arial)", "local(Arial)"],
  ])("%s", (source, kept) => expect(ownFontSources(source, origin)).toBe(kept));
});
