export type NumberFlowTrend = "auto" | "up" | "down";

export interface NumberFlowPart {
  kind: "digit" | "symbol";
  text: string;
  /** Stable per place, so a digit that changes keeps its column. */
  key: string;
}

/** A number as locale-formatted parts; integer digits are keyed from the right, fraction digits from the left. */
export function numberFlowParts(value: number, locale = "en-US", format?: Intl.NumberFormatOptions): NumberFlowPart[] {
  const parts = new Intl.NumberFormat(locale, format).formatToParts(value);
  const integerDigits = parts.filter((part) => part.type === "integer").reduce((count, part) => count + part.value.length, 0);
  const result: NumberFlowPart[] = [];
  let integerSeen = 0;
  let fractionSeen = 0;
  let symbols = 0;
  for (const part of parts) {
    if (part.type === "integer" || part.type === "fraction") {
      for (const digit of part.value) {
        const key = part.type === "integer" ? `i${integerDigits - integerSeen++}` : `f${fractionSeen++}`;
        result.push({ kind: "digit", text: digit, key });
      }
    } else {
      result.push({ kind: "symbol", text: part.value, key: `${part.type}${symbols++}` });
    }
  }
  return result;
}

/** Which way changed digits roll: the given trend, or by whether the value grew. */
export function numberFlowDirection(previous: number, next: number, trend: NumberFlowTrend = "auto"): "up" | "down" {
  if (trend !== "auto") return trend;
  return next < previous ? "down" : "up";
}
