import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";

import { cn } from "../lib/cn";

export const buttonGroupVariants = cva(
  "flex w-fit items-stretch *:focus-visible:relative *:focus-visible:z-10 [&>[data-slot=button]]:rounded-none",
  {
    variants: {
      orientation: {
        horizontal: "[&>[data-slot=button]:first-child]:rounded-l-md [&>[data-slot=button]:last-child]:rounded-r-md [&>[data-slot=button]:not(:first-child)]:border-l-0",
        vertical: "flex-col [&>[data-slot=button]:first-child]:rounded-t-md [&>[data-slot=button]:last-child]:rounded-b-md [&>[data-slot=button]:not(:first-child)]:border-t-0",
      },
    },
    defaultVariants: { orientation: "horizontal" },
  },
);

export interface ButtonGroupProps extends ComponentProps<"div">, VariantProps<typeof buttonGroupVariants> {}

/** Joins adjacent buttons into one block. */
export function ButtonGroup({ className, orientation, ...props }: ButtonGroupProps) {
  return (
    <div
      role="group"
      data-slot="button-group"
      data-orientation={orientation ?? "horizontal"}
      className={cn(buttonGroupVariants({ orientation }), className)}
      {...props}
    />
  );
}

export function ButtonGroupSeparator({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="button-group-separator" role="none" className={cn("w-(--hairline) self-stretch bg-border", className)} {...props} />;
}
