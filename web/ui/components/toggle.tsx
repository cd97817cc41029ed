import { Toggle as TogglePrimitive } from "@base-ui/react/toggle";
import { ToggleGroup as ToggleGroupPrimitive } from "@base-ui/react/toggle-group";
import { cva, type VariantProps } from "class-variance-authority";
import { createContext, useContext, useLayoutEffect, useState, type ComponentProps, type CSSProperties } from "react";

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

const ToggleGroupContext = createContext<(ToggleVariants & { spacing: number; sliding: boolean }) | null>(null);

export interface ToggleGroupProps extends Omit<ComponentProps<typeof ToggleGroupPrimitive>, "className">, ToggleVariants {
  className?: string;
  /** Gap between items in spacing units; 0 joins them into one block. */
  spacing?: number;
}

/** Where the sliding indicator sits: over the pressed item, or hidden when none is pressed. */
function useIndicatorStyle(group: HTMLElement | null, enabled: boolean): CSSProperties | undefined {
  const [style, setStyle] = useState<CSSProperties | undefined>(undefined);
  useLayoutEffect(() => {
    if (!group || !enabled) return;
    const measure = () => {
      const pressed = group.querySelector<HTMLElement>("[data-slot=toggle-group-item][data-pressed]");
      if (!pressed) {
        setStyle(undefined);
        return;
      }
      const outer = group.getBoundingClientRect();
      const item = pressed.getBoundingClientRect();
      // Measured from the group's padding box, where the indicator is placed.
      const x = item.left - outer.left - group.clientLeft;
      const y = item.top - outer.top - group.clientTop;
      setStyle({ width: item.width, height: item.height, transform: `translate(${x}px, ${y}px)` });
    };
    measure();
    const mutations = new MutationObserver(measure);
    mutations.observe(group, { subtree: true, attributes: true, attributeFilter: ["data-pressed"], childList: true });
    const sizes = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(measure);
    sizes?.observe(group);
    return () => {
      mutations.disconnect();
      sizes?.disconnect();
    };
  }, [group, enabled]);
  return enabled ? style : undefined;
}

export function ToggleGroup({ className, variant, size, shape, spacing = 0, orientation = "horizontal", multiple, children, ...props }: ToggleGroupProps) {
  const [group, setGroup] = useState<HTMLDivElement | null>(null);
  // Single-choice and joined groups show one indicator that slides to the pressed item.
  const sliding = !multiple || spacing === 0;
  const indicator = useIndicatorStyle(group, sliding);
  return (
    <ToggleGroupPrimitive
      ref={setGroup}
      data-slot="toggle-group"
      data-variant={variant ?? "default"}
      data-size={size ?? "default"}
      data-orientation={orientation}
      data-spacing={spacing}
      orientation={orientation}
      multiple={multiple}
      style={{ gap: `calc(var(--spacing) * ${spacing})` }}
      className={cn(
        "relative flex w-fit items-center rounded-md data-[orientation=vertical]:flex-col",
        spacing === 0 && variant === "outline" && "*:data-[slot=toggle-group-item]:rounded-none *:data-[slot=toggle-group-item]:first:rounded-l-md *:data-[slot=toggle-group-item]:last:rounded-r-md",
        className,
      )}
      {...props}
    >
      {sliding && (
        <span
          data-slot="toggle-group-indicator"
          data-state={indicator ? "active" : "hidden"}
          aria-hidden="true"
          style={indicator}
          className="pointer-events-none absolute top-0 left-0 rounded-md bg-accent transition-[transform,width,height,opacity] duration-300 ease-(--ease-out-quint) data-[state=hidden]:opacity-0 motion-reduce:transition-none"
        />
      )}
      <ToggleGroupContext.Provider value={{ variant, size, shape, spacing, sliding }}>{children}</ToggleGroupContext.Provider>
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
      className={cn(
        toggleVariants({ variant: variant ?? group.variant, size: size ?? group.size, shape: shape ?? group.shape }),
        // The indicator paints the pressed background and slides under the item.
        group.sliding && "relative z-10 data-[pressed]:bg-transparent",
        className,
      )}
      {...props}
    />
  );
}
