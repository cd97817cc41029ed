import { Separator as SeparatorPrimitive } from "@base-ui/react/separator";
import type { ComponentProps, ReactNode } from "react";

import { cn } from "../lib/cn";

export interface SeparatorProps extends Omit<ComponentProps<typeof SeparatorPrimitive>, "className"> {
  className?: string;
  label?: ReactNode;
}

export function Separator({ className, orientation = "horizontal", label, ...props }: SeparatorProps) {
  const line = (
    <SeparatorPrimitive
      data-slot="separator"
      data-orientation={orientation}
      orientation={orientation}
      className={cn(
        "shrink-0 bg-border",
        orientation === "horizontal" ? "h-(--hairline) w-full" : "h-full w-(--hairline)",
        label !== undefined && "flex-1",
        className,
      )}
      {...props}
    />
  );
  if (label === undefined) return line;
  return (
    <div className="flex items-center gap-3">
      {line}
      <span data-slot="separator-label" className="text-xs text-muted-foreground">
        {label}
      </span>
      <SeparatorPrimitive orientation={orientation} className="h-(--hairline) flex-1 bg-border" />
    </div>
  );
}
