import { useEffect, useRef, type ComponentProps } from "react";

import { cn } from "../lib/cn";
import { numberFlowDirection, numberFlowParts, type NumberFlowTrend } from "../lib/number-flow";

export interface NumberFlowProps extends Omit<ComponentProps<"span">, "children" | "prefix"> {
  value: number;
  locale?: string;
  format?: Intl.NumberFormatOptions;
  prefix?: string;
  suffix?: string;
  trend?: NumberFlowTrend;
}

/** A formatted number whose changed digits roll to their new value (600 ms, none with reduced motion). */
export function NumberFlow({ className, value, locale = "en-US", format, prefix, suffix, trend = "auto", ...props }: NumberFlowProps) {
  // A digit rolls when its column gets a new digit after the first paint; unchanged digits keep their element.
  const last = useRef(value);
  const direction = useRef<"up" | "down">("up");
  const mounted = useRef(false);
  if (last.current !== value) {
    direction.current = numberFlowDirection(last.current, value, trend);
    last.current = value;
  }
  useEffect(() => {
    mounted.current = true;
  }, []);
  const parts = numberFlowParts(value, locale, format);
  const text = `${prefix ?? ""}${parts.map((part) => part.text).join("")}${suffix ?? ""}`;
  return (
    <span data-slot="number-flow" data-trend={direction.current} className={cn("inline-flex items-baseline tabular-nums", className)} {...props}>
      <span data-slot="number-flow-text" className="sr-only">
        {text}
      </span>
      <span aria-hidden="true" className="inline-flex items-baseline">
        {prefix && <span data-slot="number-flow-symbol" className="whitespace-pre">{prefix}</span>}
        {parts.map((part) =>
          part.kind === "symbol" ? (
            <span key={part.key} data-slot="number-flow-symbol" className="whitespace-pre">
              {part.text}
            </span>
          ) : (
            <span key={part.key} data-slot="number-flow-column" className="relative inline-flex overflow-hidden">
              <span
                // A new key per digit restarts the roll for the digits that changed only.
                key={part.text}
                data-slot="number-flow-digit"
                className={cn(
                  "inline-block",
                  mounted.current && (direction.current === "up" ? "animate-number-roll-up" : "animate-number-roll-down"),
                  "motion-reduce:animate-none",
                )}
              >
                {part.text}
              </span>
            </span>
          ),
        )}
        {suffix && <span data-slot="number-flow-symbol" className="whitespace-pre">{suffix}</span>}
      </span>
    </span>
  );
}
