import { Tabs as TabsPrimitive } from "@base-ui/react/tabs";
import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";

import { cn } from "../lib/cn";

type Classed<T> = Omit<T, "className"> & { className?: string };

export function Tabs({ className, ...props }: Classed<ComponentProps<typeof TabsPrimitive.Root>>) {
  return <TabsPrimitive.Root data-slot="tabs" className={cn("flex flex-col gap-2 data-[orientation=vertical]:flex-row", className)} {...props} />;
}

export const tabsListVariants = cva("relative inline-flex w-fit items-center text-muted-foreground", {
  variants: {
    variant: { default: "h-9 rounded-lg bg-muted p-0.75", line: "h-9 gap-2 border-b border-border" },
  },
  defaultVariants: { variant: "default" },
});

export interface TabsListProps extends Classed<ComponentProps<typeof TabsPrimitive.List>>, VariantProps<typeof tabsListVariants> {}

export function TabsList({ className, variant, children, ...props }: TabsListProps) {
  return (
    <TabsPrimitive.List data-slot="tabs-list" data-variant={variant ?? "default"} className={cn(tabsListVariants({ variant }), className)} {...props}>
      {children}
      <TabsPrimitive.Indicator
        data-slot="tabs-indicator"
        className={cn(
          "absolute left-(--active-tab-left) w-(--active-tab-width) transition-[left,width] duration-200 ease-out-quint",
          variant === "line" ? "bottom-0 h-0.5 bg-foreground" : "top-(--active-tab-top) -z-0 h-(--active-tab-height) rounded-md bg-background shadow-xs",
        )}
      />
    </TabsPrimitive.List>
  );
}

export function TabsTrigger({ className, ...props }: Classed<ComponentProps<typeof TabsPrimitive.Tab>>) {
  return (
    <TabsPrimitive.Tab
      data-slot="tabs-trigger"
      className={cn(
        "relative z-10 inline-flex h-full flex-1 items-center justify-center gap-1.5 rounded-md px-2 text-sm font-medium whitespace-nowrap outline-none focus-visible:ring-[3px] focus-visible:ring-focus-ring data-[active]:text-foreground",
        className,
      )}
      {...props}
    />
  );
}

export function TabsContent({ className, ...props }: Classed<ComponentProps<typeof TabsPrimitive.Panel>>) {
  return <TabsPrimitive.Panel data-slot="tabs-content" className={cn("flex-1 outline-none", className)} {...props} />;
}
