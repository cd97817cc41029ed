import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";

import { cn } from "../lib/cn";

export const badgeVariants = cva("inline-flex shrink-0 items-center gap-1 whitespace-nowrap border font-medium", {
  variants: {
    variant: { default: "", success: "", info: "", warning: "", destructive: "" },
    appearance: { solid: "border-transparent", outline: "bg-transparent", muted: "border-transparent" },
    shape: { default: "rounded-md", pill: "rounded-full" },
    size: { sm: "h-4 px-1 text-[0.625rem]", default: "h-5 px-1.5 text-xs", lg: "h-6 px-2 text-sm" },
  },
  compoundVariants: [
    { appearance: "solid", variant: "default", className: "bg-primary text-primary-foreground" },
    { appearance: "solid", variant: "success", className: "bg-success text-success-foreground" },
    { appearance: "solid", variant: "info", className: "bg-info text-info-foreground" },
    { appearance: "solid", variant: "warning", className: "bg-warning text-warning-foreground" },
    { appearance: "solid", variant: "destructive", className: "bg-destructive text-destructive-foreground" },
    { appearance: "outline", variant: "default", className: "border-border text-foreground" },
    { appearance: "outline", variant: "success", className: "border-success/50 text-success" },
    { appearance: "outline", variant: "info", className: "border-info/50 text-info" },
    { appearance: "outline", variant: "warning", className: "border-warning/50 text-warning" },
    { appearance: "outline", variant: "destructive", className: "border-destructive/50 text-destructive" },
    { appearance: "muted", variant: "default", className: "bg-muted text-muted-foreground" },
    { appearance: "muted", variant: "success", className: "bg-success/15 text-success" },
    { appearance: "muted", variant: "info", className: "bg-info/15 text-info" },
    { appearance: "muted", variant: "warning", className: "bg-warning/15 text-warning" },
    { appearance: "muted", variant: "destructive", className: "bg-destructive/15 text-destructive" },
  ],
  defaultVariants: { variant: "default", appearance: "solid", shape: "default", size: "default" },
});

export interface BadgeProps extends ComponentProps<"span">, VariantProps<typeof badgeVariants> {}

export function Badge({ className, variant, appearance, shape, size, ...props }: BadgeProps) {
  return (
    <span
      data-slot="badge"
      data-variant={variant ?? "default"}
      data-size={size ?? "default"}
      data-shape={shape ?? "default"}
      className={cn(badgeVariants({ variant, appearance, shape, size }), className)}
      {...props}
    />
  );
}

export function BadgeLabel({ className, ...props }: ComponentProps<"span">) {
  return <span data-slot="badge-label" className={cn("truncate", className)} {...props} />;
}

export function BadgeDot({ className, ...props }: ComponentProps<"span">) {
  return <span data-slot="badge-dot" aria-hidden="true" className={cn("size-1.5 rounded-full bg-current", className)} {...props} />;
}
