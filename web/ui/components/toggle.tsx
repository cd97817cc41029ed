import { Toggle as TogglePrimitive } from "@base-ui/react/toggle";
import { ToggleGroup as ToggleGroupPrimitive } from "@base-ui/react/toggle-group";
import { cva, type VariantProps } from "class-variance-authority";
import { createContext, useContext, type ComponentProps } from "react";

import { cn } from "../lib/cn";

export const toggleVariants = cva(
  "inline-flex items-center justify-center gap-2 rounded-md text-sm font-medium whitespace-nowrap outline-none transition-[color,background-color,box-shadow] hover:bg-muted hover:text-muted-foreground focus-visible:ring-[3px] focus-visible:ring-focus-ring disabled:pointer-events-none disabled:opacity-50 data-[pressed]:bg-accent data-[pressed]:text-accent-foreground [&_svg]:size-4 [&_svg]:shrink-0",
  {
    variants: {
      variant: { default: "bg-transparent", outline: "border border-input bg-transparent" },
      size: { default: "h-9 min-w-9 px-2", sm: "h-8 min-w-8 px-1.5", lg: "h-10 min-w-10 px-2.5" },
      shape: { default: "", pill: "rounded-full" },
    },
    defaultVariants: { variant: "default", size: "default", shape: "default" },
  },
);

type ToggleVariants = VariantProps<typeof toggleVariants>;

export interface ToggleProps extends Omit<ComponentProps<typeof TogglePrimitive>, "className">, ToggleVariants {
  className?: string;
}

export function Toggle({ className, variant, size, shape, ...props }: ToggleProps) {
  return (
    <TogglePrimitive
      data-slot="toggle"
      data-variant={variant ?? "default"}
      data-size={size ?? "default"}
      data-shape={shape ?? "default"}
      className={cn(toggleVariants({ variant, size, shape }), className)}
      {...props}
    />
  );
}

const ToggleGroupContext = createContext<(ToggleVariants & { spacing: number }) | null>(null);

export interface ToggleGroupProps extends Omit<ComponentProps<typeof ToggleGroupPrimitive>, "className">, ToggleVariants {
  className?: string;
  /** Gap between items in spacing units; 0 joins them into one block. */
  spacing?: number;
}

export function ToggleGroup({ className, variant, size, shape, spacing = 0, orientation = "horizontal", children, ...props }: ToggleGroupProps) {
  return (
    <ToggleGroupPrimitive
      data-slot="toggle-group"
      data-variant={variant ?? "default"}
      data-size={size ?? "default"}
      data-orientation={orientation}
      data-spacing={spacing}
      orientation={orientation}
      style={{ gap: `calc(var(--spacing) * ${spacing})` }}
      className={cn(
        "relative flex w-fit items-center rounded-md data-[orientation=vertical]:flex-col",
        spacing === 0 && variant === "outline" && "*:data-[slot=toggle-group-item]:rounded-none *:data-[slot=toggle-group-item]:first:rounded-l-md *:data-[slot=toggle-group-item]:last:rounded-r-md",
        className,
      )}
      {...props}
    >
      <ToggleGroupContext.Provider value={{ variant, size, shape, spacing }}>{children}</ToggleGroupContext.Provider>
    </ToggleGroupPrimitive>
  );
}

export function ToggleGroupItem({ className, variant, size, shape, ...props }: ToggleProps) {
  const group = useContext(ToggleGroupContext);
  if (!group) throw new Error("ToggleGroupItem must be used within ToggleGroup.");
  return (
    <TogglePrimitive
      data-slot="toggle-group-item"
      data-variant={variant ?? group.variant ?? "default"}
      data-size={size ?? group.size ?? "default"}
      className={cn(toggleVariants({ variant: variant ?? group.variant, size: size ?? group.size, shape: shape ?? group.shape }), className)}
      {...props}
    />
  );
}
