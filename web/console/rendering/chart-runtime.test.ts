import { afterEach, describe, expect, it, vi } from "vitest";

import { EXTERNAL_DATA_REFUSED, renderChart } from "./chart-runtime.ts";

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

  it("draws past warnings that report no failure", async () => {
    const svg = await renderChart({ ...bars, encoding: { ...bars.encoding, y: { field: "missing", type: "quantitative", scale: { type: "log" } } } });
    expect(svg).toMatch(/^<svg/);
  });

  // Vega reports these to its logger and draws an empty frame; the chart must fail instead.
  it.each([
    ["external data", { ...bars, data: { url: "https://example.com/data.json" } }, EXTERNAL_DATA_REFUSED],
    [
      "a lookup in external data",
      { ...bars, transform: [{ lookup: "a", from: { data: { url: "https://example.com/more.json" }, key: "a", fields: ["c"] } }] },
      EXTERNAL_DATA_REFUSED,
    ],
    ["a step that throws", { ...bars, transform: [{ calculate: "datum.nothing.deeper", as: "c" }] }, /./],
  ])("rejects %s without a request", async (_, spec, message) => {
    const fetchSpy = vi.spyOn(globalThis, "fetch");
    await expect(renderChart(spec)).rejects.toThrow(message);
    expect(fetchSpy).not.toHaveBeenCalled();
  });
});
