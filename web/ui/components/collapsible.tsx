import { Collapsible as CollapsiblePrimitive } from "@base-ui/react/collapsible";
import type { ComponentProps } from "react";

import { cn } from "../lib/cn";
import { ChevronRightIcon } from "./icons";

type Classed<T> = Omit<T, "className"> & { className?: string };

export function Collapsible(props: Classed<ComponentProps<typeof CollapsiblePrimitive.Root>>) {
  return <CollapsiblePrimitive.Root data-slot="collapsible" {...props} />;
}

export function CollapsibleTrigger({ className, children, ...props }: Classed<ComponentProps<typeof CollapsiblePrimitive.Trigger>>) {
  return (
    <CollapsiblePrimitive.Trigger
      data-slot="collapsible-trigger"
      className={cn("group/collapsible inline-flex items-center gap-1.5 rounded-md text-sm outline-none focus-visible:ring-2 focus-visible:ring-focus-ring", className)}
      {...props}
    >
      <ChevronRightIcon data-slot="collapsible-trigger-icon" className="size-4 transition-transform duration-200 group-data-[panel-open]/collapsible:rotate-90" />
      {children}
    </CollapsiblePrimitive.Trigger>
  );
}

export function CollapsibleContent({ className, children, ...props }: Classed<ComponentProps<typeof CollapsiblePrimitive.Panel>>) {
  // The panel's measured height drives the open and close animation.
  return (
    <CollapsiblePrimitive.Panel
      data-slot="collapsible-content"
      className={cn("h-(--collapsible-panel-height) overflow-hidden transition-[height] duration-200 ease-out-quint data-[ending-style]:h-0 data-[starting-style]:h-0", className)}
      {...props}
    >
      <div data-slot="collapsible-content-inner">{children}</div>
    </CollapsiblePrimitive.Panel>
  );
}
