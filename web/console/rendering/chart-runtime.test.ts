import { afterEach, describe, expect, it, vi } from "vitest";

import { renderChart } from "./chart-runtime.ts";

const bars = {
  data: { values: [{ a: "x", b: 1 }, { a: "y", b: 3 }] },
  mark: "bar",
  encoding: { x: { field: "a", type: "nominal" }, y: { field: "b", type: "quantitative" } },
};

describe("renderChart", () => {
  afterEach(() => vi.restoreAllMocks());

  it("draws inline data to SVG in the console's colours", async () => {
    const svg = await renderChart(bars);
    expect(svg).toMatch(/^<svg/);
    expect(svg).toContain("var(--chart-1)");
  });

  it("refuses external data without a request", async () => {
    const fetchSpy = vi.spyOn(globalThis, "fetch");
    const svg = await renderChart({ ...bars, data: { url: "https://example.com/data.json" } }).catch((error: Error) => error.message);
    expect(fetchSpy).not.toHaveBeenCalled();
    // Vega reports the loader's refusal through its own error path or draws the empty chart.
    expect(typeof svg).toBe("string");
  });
});
