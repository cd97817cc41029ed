// Vega-Lite charts drawn without code generation: the compiled Vega spec is parsed into an AST
// and run by the expression interpreter (the page's policy forbids `Function`), with a loader that
// refuses all external data, and no renderer: only the SVG is taken.

export const EXTERNAL_DATA_REFUSED = "charts in chat cannot load external data";

interface ChartModules {
  readonly vega: typeof import("vega");
  readonly vegaLite: typeof import("vega-lite");
  readonly interpreter: typeof import("vega-interpreter");
}

let modules: Promise<ChartModules> | null = null;

/** The three libraries, loaded once; a failed load is tried again on next use. */
export function loadChartModules(): Promise<ChartModules> {
  modules ??= Promise.all([import("vega"), import("vega-lite"), import("vega-interpreter")]).then(
    ([vega, vegaLite, interpreter]) => ({ vega, vegaLite, interpreter }),
    (error: unknown) => {
      modules = null;
      throw error;
    },
  );
  return modules;
}

const refuse = () => Promise.reject(new Error(EXTERNAL_DATA_REFUSED));

export const refusingLoader = { load: refuse, sanitize: refuse, http: refuse, file: refuse };

const CATEGORY_COLOURS = ["var(--chart-1)", "var(--chart-2)", "var(--chart-3)", "var(--chart-4)", "var(--chart-5)"];

export const CHART_CONFIG = {
  background: "transparent",
  font: "inherit",
  mark: { color: "var(--chart-1)" },
  range: { category: CATEGORY_COLOURS },
  view: { stroke: "currentColor", strokeOpacity: 0.2 },
  axis: {
    labelFontSize: 11,
    titleFontSize: 12,
    titleFontWeight: 500,
    labelFont: "inherit",
    titleFont: "inherit",
    labelColor: "currentColor",
    titleColor: "currentColor",
    domainColor: "currentColor",
    tickColor: "currentColor",
    gridColor: "currentColor",
    gridOpacity: 0.15,
    domainOpacity: 0.5,
    tickOpacity: 0.5,
  },
  axisX: { labelAngle: 0 },
  legend: { labelColor: "currentColor", titleColor: "currentColor" },
  title: { color: "currentColor", subtitleColor: "currentColor", fontSize: 13, fontWeight: 500, subtitleFontSize: 13, subtitleFontWeight: 500 },
  header: { labelColor: "currentColor", titleColor: "currentColor" },
} as const;

/**
 * A view reports a refused load, data it could not read or a step that threw to its logger, and
 * then draws what is left (an empty frame); this logger keeps the first such failure. Plain
 * warnings carry no exception and do not count.
 */
function failureLogger(vega: ChartModules["vega"]) {
  let failure: unknown;
  const logger = vega.logger(vega.Warn, undefined, (_method, level, args) => {
    failure ??= level === "ERROR" ? (args[0] ?? new Error("chart failed")) : args.find((arg) => arg instanceof Error);
  });
  return { logger, failure: () => failure };
}

/** Compiles and draws a checked spec; answers the SVG text, or rejects when a step failed. */
export async function renderChart(spec: Record<string, unknown>): Promise<string> {
  const { vega, vegaLite, interpreter } = await loadChartModules();
  const silent = vega.logger(vega.None);
  const compiled = vegaLite.compile(spec as never, { config: CHART_CONFIG as never, logger: silent as never }).spec;
  const runtime = vega.parse(compiled, undefined, { ast: true });
  const failures = failureLogger(vega);
  const view = new vega.View(runtime, {
    renderer: "none",
    expr: interpreter.expressionInterpreter,
    loader: refusingLoader as never,
    logger: failures.logger,
  });
  try {
    const svg = await view.toSVG();
    const failure = failures.failure();
    if (failure !== undefined) throw failure instanceof Error ? failure : new Error(String(failure));
    return svg;
  } finally {
    view.finalize();
  }
}
