// @vitest-environment happy-dom
// "Show all" on 100,000 coloured lines of command output, against the same text stripped of its
// colours in one <pre> text node (the baseline). Goal: at most 3× the baseline in time and heap.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterAll, bench, describe } from "vitest";

import { OutputLines } from "../../web/console/rows/CommandOutput.tsx";
import { stripAnsi } from "../../web/console/rows/tool-card-model.ts";
import { colouredLines } from "./command-output-fixture.ts";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const text = colouredLines(100_000);
const plain = stripAnsi(text);

const heaps: Record<string, number[]> = { baseline: [], output: [] };

function mountOnce(element: React.ReactNode, heap: number[]) {
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  const before = process.memoryUsage().heapUsed;
  act(() => root.render(element));
  heap.push(process.memoryUsage().heapUsed - before);
  act(() => root.unmount());
  container.remove();
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? 0;

afterAll(() => {
  const baseline = median(heaps["baseline"]!);
  const output = median(heaps["output"]!);
  console.log(`heap while mounted: baseline ${(baseline / 1e6).toFixed(1)} MB, CommandOutput ${(output / 1e6).toFixed(1)} MB, ratio ${(output / Math.max(1, baseline)).toFixed(2)}`);
});

describe("Show all on 100,000 ANSI lines (baseline: the stripped text in one <pre>)", () => {
  bench("baseline <pre>", () => {
    mountOnce(<pre>{plain}</pre>, heaps["baseline"]!);
  }, { iterations: 3, warmupIterations: 1 });
  bench("OutputLines", () => {
    mountOnce(<OutputLines text={text} failed={false} />, heaps["output"]!);
  }, { iterations: 3, warmupIterations: 1 });
});
