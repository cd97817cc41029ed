import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";

import { cn } from "../lib/cn";

export const tableFrameVariants = cva("relative w-full overflow-hidden", {
  variants: {
    variant: { default: "", surface: "rounded-xl border border-border bg-card" },
    size: { default: "[&_td]:py-2.5 [&_th]:h-10", sm: "text-xs [&_td]:py-1.5 [&_th]:h-8" },
  },
  defaultVariants: { variant: "default", size: "default" },
});

export interface TableFrameProps extends ComponentProps<"div">, VariantProps<typeof tableFrameVariants> {}

export function TableFrame({ className, variant, size, ...props }: TableFrameProps) {
  return <div data-slot="table-frame" data-variant={variant ?? "default"} data-size={size ?? "default"} className={cn(tableFrameVariants({ variant, size }), className)} {...props} />;
}

export function TableFrameFooter({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="table-frame-footer" className={cn("flex items-center border-t border-border px-3 py-2 text-sm text-muted-foreground", className)} {...props} />;
}

export function Table({ className, ...props }: ComponentProps<"table">) {
  return (
    <div data-slot="table-container" className="relative w-full overflow-x-auto">
      <table data-slot="table" className={cn("w-full caption-bottom text-sm", className)} {...props} />
    </div>
  );
}

export function TableHeader({ className, ...props }: ComponentProps<"thead">) {
  return <thead data-slot="table-header" className={cn("[&_tr]:border-b [&_tr]:border-border", className)} {...props} />;
}

export function TableBody({ className, ...props }: ComponentProps<"tbody">) {
  return <tbody data-slot="table-body" className={cn("[&_tr:last-child]:border-0", className)} {...props} />;
}

export function TableRow({ className, ...props }: ComponentProps<"tr">) {
  return <tr data-slot="table-row" className={cn("border-b border-border transition-colors hover:bg-muted/50 data-[state=selected]:bg-muted", className)} {...props} />;
}

export function TableHead({ className, ...props }: ComponentProps<"th">) {
  return <th data-slot="table-head" className={cn("px-3 text-left align-middle font-medium whitespace-nowrap text-muted-foreground", className)} {...props} />;
}

export function TableCell({ className, ...props }: ComponentProps<"td">) {
  return <td data-slot="table-cell" className={cn("px-3 align-middle whitespace-nowrap", className)} {...props} />;
}
