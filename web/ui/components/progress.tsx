import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";

import { cn } from "../lib/cn";
import { progressPercent } from "../lib/counts";

export const progressVariants = cva("relative w-full overflow-hidden rounded-full bg-muted", {
  variants: { size: { xs: "h-0.5", sm: "h-1", default: "h-1.5", lg: "h-2.5" } },
  defaultVariants: { size: "default" },
});

export const progressIndicatorVariants = cva("h-full rounded-full transition-[width] duration-300 ease-out-quint", {
  variants: {
    variant: { default: "bg-primary", success: "bg-success", warning: "bg-warning", destructive: "bg-destructive" },
  },
  defaultVariants: { variant: "default" },
});

export interface ProgressProps
  extends Omit<ComponentProps<"div">, "children">,
    VariantProps<typeof progressVariants>,
    VariantProps<typeof progressIndicatorVariants> {
  value?: number | null;
  min?: number;
  max?: number;
  locale?: string;
}

export function Progress({ className, size, variant, value, min = 0, max = 100, locale = "en-US", ...props }: ProgressProps) {
  const percent = progressPercent(value, min, max);
  return (
    <div
      data-slot="progress"
      data-size={size ?? "default"}
      data-variant={variant ?? "default"}
      data-state={percent === undefined ? "indeterminate" : percent >= 100 ? "complete" : "loading"}
      role="progressbar"
      aria-valuemin={min}
      aria-valuemax={max}
      aria-valuenow={percent === undefined ? undefined : (value ?? undefined)}
      aria-valuetext={percent === undefined ? undefined : new Intl.NumberFormat(locale, { style: "percent", maximumFractionDigits: 0 }).format(percent / 100)}
      className={cn("w-full", className)}
      {...props}
    >
      <div data-slot="progress-track" className={progressVariants({ size })}>
        <div
          data-slot="progress-indicator"
          className={cn(progressIndicatorVariants({ variant }), percent === undefined && "absolute w-2/5 animate-progress-slide")}
          style={percent === undefined ? undefined : { width: `${percent}%` }}
        />
      </div>
    </div>
  );
}

const circleSizes = { sm: "size-4", default: "size-6", lg: "size-10", xl: "size-16" } as const;

export interface ProgressCircleProps extends Omit<ComponentProps<"div">, "children"> {
  value?: number | null;
  min?: number;
  max?: number;
  size?: keyof typeof circleSizes;
  label?: string;
}

export function ProgressCircle({ className, value, min = 0, max = 100, size = "default", label = "Progress", ...props }: ProgressCircleProps) {
  const percent = progressPercent(value, min, max);
  const circumference = 2 * Math.PI * 9;
  return (
    <div
      data-slot="progress-circle"
      data-size={size}
      data-state={percent === undefined ? "indeterminate" : "loading"}
      role="progressbar"
      aria-label={label}
      aria-valuemin={min}
      aria-valuemax={max}
      aria-valuenow={percent === undefined ? undefined : (value ?? undefined)}
      className={cn("inline-block shrink-0", circleSizes[size], className)}
      {...props}
    >
      <svg data-slot="progress-circle-svg" viewBox="0 0 24 24" className={cn("size-full -rotate-90", percent === undefined && "animate-spinner-rotate")}>
        <circle data-slot="progress-circle-track" cx="12" cy="12" r="9" fill="none" strokeWidth="3" className="stroke-muted" />
        <circle
          data-slot="progress-circle-indicator"
          cx="12"
          cy="12"
          r="9"
          fill="none"
          strokeWidth="3"
          strokeLinecap="round"
          className="stroke-primary transition-[stroke-dashoffset] duration-300"
          strokeDasharray={circumference}
          strokeDashoffset={circumference * (1 - (percent ?? 40) / 100)}
        />
      </svg>
    </div>
  );
}
