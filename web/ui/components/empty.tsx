import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";

import { cn } from "../lib/cn";

export const emptyVariants = cva("flex min-w-0 flex-1 flex-col items-center justify-center gap-6 text-center text-balance", {
  variants: {
    variant: { default: "", outline: "rounded-xl border border-dashed border-border", muted: "rounded-xl bg-muted/50" },
    size: { default: "p-12", sm: "gap-4 p-6" },
  },
  defaultVariants: { variant: "default", size: "default" },
});

// Parts enter one after another.
const enter = (step: number) => ({ animationDelay: `${step * 60}ms` });

export interface EmptyProps extends ComponentProps<"div">, VariantProps<typeof emptyVariants> {}

export function Empty({ className, variant, size, ...props }: EmptyProps) {
  return <div data-slot="empty" data-variant={variant ?? "default"} data-size={size ?? "default"} className={cn(emptyVariants({ variant, size }), className)} {...props} />;
}

export function EmptyHeader({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="empty-header" className={cn("flex max-w-sm flex-col items-center gap-2", className)} {...props} />;
}

export const emptyIconVariants = cva("mb-2 flex shrink-0 items-center justify-center animate-empty-in [&_svg]:pointer-events-none [&_svg]:shrink-0", {
  variants: {
    variant: {
      default: "bg-transparent",
      icon: "size-10 rounded-lg bg-muted text-foreground [&_svg:not([class*='size-'])]:size-6",
      stack: "relative size-10 [&>[data-slot=empty-icon-tile]]:absolute",
    },
  },
  defaultVariants: { variant: "default" },
});

export interface EmptyIconProps extends ComponentProps<"div">, VariantProps<typeof emptyIconVariants> {}

export function EmptyIcon({ className, variant, style, ...props }: EmptyIconProps) {
  return <div data-slot="empty-icon" data-variant={variant ?? "default"} className={cn(emptyIconVariants({ variant }), className)} style={{ ...enter(0), ...style }} {...props} />;
}

export function EmptyIconTile({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="empty-icon-tile" className={cn("flex size-10 items-center justify-center rounded-lg border border-border bg-card", className)} {...props} />;
}

export function EmptyTitle({ className, style, ...props }: ComponentProps<"div">) {
  return <div data-slot="empty-title" className={cn("animate-empty-in text-lg font-medium tracking-tight", className)} style={{ ...enter(1), ...style }} {...props} />;
}

export function EmptyDescription({ className, style, ...props }: ComponentProps<"p">) {
  return <p data-slot="empty-description" className={cn("animate-empty-in text-sm text-muted-foreground", className)} style={{ ...enter(2), ...style }} {...props} />;
}

export function EmptyContent({ className, style, ...props }: ComponentProps<"div">) {
  return <div data-slot="empty-content" className={cn("flex w-full max-w-sm animate-empty-in flex-col items-center gap-4 text-sm", className)} style={{ ...enter(3), ...style }} {...props} />;
}
