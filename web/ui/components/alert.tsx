import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";

import { cn } from "../lib/cn";

export const alertVariants = cva(
  "relative grid w-full grid-cols-[0_1fr] items-start gap-y-0.5 rounded-lg border px-4 py-3 text-sm has-[>svg]:grid-cols-[calc(var(--spacing)*4)_1fr] has-[>svg]:gap-x-3 [&>svg]:size-4 [&>svg]:translate-y-0.5",
  {
    variants: {
      variant: { default: "", destructive: "", success: "", info: "", warning: "" },
      appearance: { outline: "bg-card", soft: "border-transparent" },
    },
    compoundVariants: [
      { appearance: "outline", variant: "default", className: "border-border text-card-foreground" },
      { appearance: "outline", variant: "destructive", className: "border-destructive/40 text-destructive" },
      { appearance: "outline", variant: "success", className: "border-success/40 text-success" },
      { appearance: "outline", variant: "info", className: "border-info/40 text-info" },
      { appearance: "outline", variant: "warning", className: "border-warning/40 text-warning" },
      { appearance: "soft", variant: "default", className: "bg-muted text-foreground" },
      { appearance: "soft", variant: "destructive", className: "bg-destructive/10 text-destructive" },
      { appearance: "soft", variant: "success", className: "bg-success/10 text-success" },
      { appearance: "soft", variant: "info", className: "bg-info/10 text-info" },
      { appearance: "soft", variant: "warning", className: "bg-warning/10 text-warning" },
    ],
    defaultVariants: { variant: "default", appearance: "outline" },
  },
);

export interface AlertProps extends ComponentProps<"div">, VariantProps<typeof alertVariants> {}

export function Alert({ className, variant, appearance, ...props }: AlertProps) {
  return (
    <div
      data-slot="alert"
      data-variant={variant ?? "default"}
      role="alert"
      className={cn(alertVariants({ variant, appearance }), className)}
      {...props}
    />
  );
}

export function AlertTitle({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="alert-title" className={cn("col-start-2 font-medium", className)} {...props} />;
}

export function AlertDescription({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="alert-description" className={cn("col-start-2 text-sm opacity-90", className)} {...props} />;
}

export function AlertAction({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="alert-action" className={cn("col-start-2 mt-2 flex gap-2", className)} {...props} />;
}
