import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";

import { useDelayedVisibility } from "../hooks/use-delayed-visibility";
import { cn } from "../lib/cn";

export const spinnerVariants = cva("inline-block shrink-0 text-current", {
  variants: {
    variant: { ticks: "", ring: "" },
    size: { sm: "size-3.5", default: "size-4", lg: "size-5", xl: "size-8" },
  },
  defaultVariants: { variant: "ticks", size: "default" },
});

const tickCount = 8;

export interface SpinnerProps extends Omit<ComponentProps<"span">, "children">, VariantProps<typeof spinnerVariants> {
  label?: string;
  animated?: boolean;
  /** With loading given, the spinner shows only after the delay and stays for the minimum duration. */
  loading?: boolean;
  delay?: number;
  minDuration?: number;
}

export function Spinner({
  className,
  variant = "ticks",
  size = "default",
  label = "Loading",
  animated = true,
  loading,
  delay,
  minDuration,
  ...props
}: SpinnerProps) {
  const visible = useDelayedVisibility(loading ?? false, delay, minDuration);
  if (loading !== undefined && !visible) return null;
  const hidden = props["aria-hidden"] === true || props["aria-hidden"] === "true";
  return (
    <span
      data-slot="spinner"
      data-variant={variant}
      data-size={size}
      role={hidden ? undefined : "status"}
      aria-label={hidden ? undefined : label}
      className={cn(spinnerVariants({ variant, size }), className)}
      {...props}
    >
      <svg viewBox="0 0 24 24" className={cn("size-full", animated && (variant === "ring" ? "animate-spinner-rotate" : "animate-spinner-ticks"))} aria-hidden="true">
        {variant === "ring" ? (
          <>
            <circle cx="12" cy="12" r="9.5" fill="none" stroke="currentColor" strokeWidth="2.5" opacity="0.25" />
            <circle cx="12" cy="12" r="9.5" fill="none" stroke="currentColor" strokeWidth="2.5" strokeLinecap="round" strokeDasharray="16 60" />
          </>
        ) : (
          Array.from({ length: tickCount }, (_, index) => (
            <line
              key={index}
              x1="12"
              y1="3"
              x2="12"
              y2="7.5"
              stroke="currentColor"
              strokeWidth="2.25"
              strokeLinecap="round"
              opacity={1 - index * 0.11}
              transform={`rotate(${-index * (360 / tickCount)} 12 12)`}
            />
          ))
        )}
      </svg>
    </span>
  );
}
