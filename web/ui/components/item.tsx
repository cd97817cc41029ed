import { cva, type VariantProps } from "class-variance-authority";
import { createContext, useContext, type ComponentProps } from "react";

import { cn } from "../lib/cn";

const InItemGroup = createContext(false);

export const itemVariants = cva("group/item flex flex-wrap items-center rounded-md text-sm outline-none transition-colors focus-visible:ring-2 focus-visible:ring-focus-ring", {
  variants: {
    variant: { default: "bg-transparent", outline: "border border-border", muted: "bg-muted/50" },
    size: { default: "gap-4 p-4", sm: "gap-2.5 px-4 py-3", xs: "gap-2 px-2.5 py-2 text-xs" },
  },
  defaultVariants: { variant: "default", size: "default" },
});

export interface ItemProps extends ComponentProps<"div">, VariantProps<typeof itemVariants> {}

export function Item({ className, variant, size, ...props }: ItemProps) {
  const grouped = useContext(InItemGroup);
  return (
    <div
      data-slot="item"
      data-variant={variant ?? "default"}
      data-size={size ?? "default"}
      role={grouped ? "listitem" : undefined}
      className={cn(itemVariants({ variant, size }), className)}
      {...props}
    />
  );
}

export interface ItemGroupProps extends ComponentProps<"div"> {
  variant?: "default" | "grouped";
}

export function ItemGroup({ className, variant = "default", ...props }: ItemGroupProps) {
  return (
    <InItemGroup.Provider value>
      <div
        role="list"
        data-slot="item-group"
        data-variant={variant}
        className={cn("flex flex-col", variant === "grouped" && "divide-y divide-border rounded-lg border border-border", className)}
        {...props}
      />
    </InItemGroup.Provider>
  );
}

const toneClasses = {
  gray: "bg-zinc-500/15 text-zinc-400",
  red: "bg-red-500/15 text-red-400",
  orange: "bg-orange-500/15 text-orange-400",
  yellow: "bg-yellow-500/15 text-yellow-400",
  green: "bg-green-500/15 text-green-400",
  teal: "bg-teal-500/15 text-teal-400",
  sky: "bg-sky-500/15 text-sky-400",
  blue: "bg-blue-500/15 text-blue-400",
  indigo: "bg-indigo-500/15 text-indigo-400",
  purple: "bg-purple-500/15 text-purple-400",
  pink: "bg-pink-500/15 text-pink-400",
} as const;

export const itemMediaVariants = cva("flex shrink-0 items-center justify-center [&_svg]:pointer-events-none", {
  variants: {
    variant: {
      default: "bg-transparent",
      icon: "size-8 rounded-sm [&_svg:not([class*='size-'])]:size-4",
      image: "size-10 overflow-hidden rounded-sm [&_img]:size-full [&_img]:object-cover",
    },
    tone: toneClasses,
  },
  defaultVariants: { variant: "default" },
});

export interface ItemMediaProps extends ComponentProps<"div">, VariantProps<typeof itemMediaVariants> {}

export function ItemMedia({ className, variant, tone, ...props }: ItemMediaProps) {
  return <div data-slot="item-media" data-variant={variant ?? "default"} className={cn(itemMediaVariants({ variant, tone }), className)} {...props} />;
}

export function ItemContent({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="item-content" className={cn("flex flex-1 flex-col gap-1", className)} {...props} />;
}

export function ItemTitle({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="item-title" className={cn("flex w-fit items-center gap-2 leading-snug font-medium", className)} {...props} />;
}

export function ItemDescription({ className, ...props }: ComponentProps<"p">) {
  return <p data-slot="item-description" className={cn("line-clamp-2 text-sm text-muted-foreground", className)} {...props} />;
}
