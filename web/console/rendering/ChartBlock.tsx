// A fenced "vega-lite" block.
import { useMemo } from "react";
import type { CustomRendererProps } from "streamdown";

import { renderChart } from "./chart-runtime.ts";
import { checkChartSpec } from "./figure-input.ts";
import { FigureBlock } from "./FigureBlock.tsx";

export function ChartBlock({ code, language, isIncomplete }: CustomRendererProps) {
  const checked = useMemo(() => (isIncomplete || !code.trim() ? null : checkChartSpec(code)), [code, isIncomplete]);
  const render = useMemo(() => (checked?.ok ? () => renderChart(checked.value) : null), [checked]);
  return <FigureBlock code={code} language={language} isIncomplete={isIncomplete} kind="chart" inputKey={checked?.ok ? code : null} render={render} />;
}
