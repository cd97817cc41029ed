// Medians and the side-by-side table the shell benchmarks print.

export function median(values: number[]): number {
  if (values.length === 0) return Number.NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

export interface Comparison {
  what: string;
  unit: string;
  product: number;
  baseline: number;
  /** "ratio" compares product ÷ baseline, "difference" product − baseline. */
  compare: "ratio" | "difference";
  goal: string;
}

function shown(value: number, unit: string): string {
  return `${value.toFixed(value < 10 ? 3 : 1)} ${unit}`;
}

export function comparisonTable(title: string, baselineName: string, rows: Comparison[]): string {
  const lines = rows.map((row) => {
    const compared =
      row.compare === "ratio"
        ? `${(row.product / row.baseline).toFixed(2)}×`
        : `${row.product - row.baseline >= 0 ? "+" : ""}${shown(row.product - row.baseline, row.unit)}`;
    return [row.what, shown(row.product, row.unit), shown(row.baseline, row.unit), compared, row.goal];
  });
  const header = ["", "product", baselineName, "compared", "goal"];
  const widths = header.map((_, i) => Math.max(header[i]!.length, ...lines.map((l) => l[i]!.length)));
  const format = (cells: string[]) => cells.map((cell, i) => cell.padEnd(widths[i]!)).join("  ").trimEnd();
  return [title, format(header), ...lines.map(format)].join("\n");
}

/** Fails with a plain message instead of reporting NaN for a measurement that never ran. */
export function measured(values: number[], what: string): number[] {
  if (values.length === 0 || values.some((v) => !Number.isFinite(v))) {
    throw new Error(`no measurement of ${what}`);
  }
  return values;
}
