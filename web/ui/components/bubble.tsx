import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";

import { cn } from "../lib/cn";

export const bubbleVariants = cva("flex w-fit max-w-[80%] flex-col", {
  variants: {
    align: { start: "self-start items-start", end: "self-end items-end" },
  },
  defaultVariants: { align: "start" },
});

export const bubbleContentVariants = cva("rounded-2xl px-3.5 py-2 text-sm break-words", {
  variants: {
    variant: {
      default: "bg-primary text-primary-foreground",
      secondary: "bg-secondary text-secondary-foreground",
      muted: "bg-muted text-foreground",
      tinted: "bg-info/15 text-foreground",
      outline: "border border-border bg-transparent",
      ghost: "bg-transparent px-0",
      destructive: "bg-destructive/15 text-destructive",
    },
    align: { start: "", end: "" },
    shape: { uniform: "", joined: "", tail: "" },
  },
  compoundVariants: [
    { shape: "joined", align: "start", className: "rounded-tl-md rounded-bl-md" },
    { shape: "joined", align: "end", className: "rounded-tr-md rounded-br-md" },
    { shape: "tail", align: "start", className: "rounded-bl-sm" },
    { shape: "tail", align: "end", className: "rounded-br-sm" },
  ],
  defaultVariants: { variant: "default", align: "start", shape: "uniform" },
});

export interface BubbleProps extends ComponentProps<"div">, VariantProps<typeof bubbleContentVariants> {}

/** A chat bubble; its content holds the colours, the outer part its place in the row. */
export function Bubble({ className, variant, align, shape, children, ...props }: BubbleProps) {
  return (
    <div
      data-slot="bubble"
      data-variant={variant ?? "default"}
      data-align={align ?? "start"}
      data-shape={shape ?? "uniform"}
      className={cn(bubbleVariants({ align }), className)}
      {...props}
    >
      <div data-slot="bubble-content" className={bubbleContentVariants({ variant, align, shape })}>
        {children}
      </div>
    </div>
  );
}
