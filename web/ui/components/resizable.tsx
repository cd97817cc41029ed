import type { ComponentProps } from "react";
import { Group, Panel, Separator } from "react-resizable-panels";

import { cn } from "../lib/cn";

export function ResizablePanelGroup({ className, ...props }: ComponentProps<typeof Group>) {
  return <Group data-slot="resizable-panel-group" className={cn("flex size-full aria-[orientation=vertical]:flex-col", className)} {...props} />;
}

export function ResizablePanel(props: ComponentProps<typeof Panel>) {
  return <Panel data-slot="resizable-panel" {...props} />;
}

export interface ResizableHandleProps extends ComponentProps<typeof Separator> {
  withHandle?: boolean;
}

export function ResizableHandle({ className, withHandle, "aria-label": label = "Resize panels", ...props }: ResizableHandleProps) {
  return (
    <Separator
      data-slot="resizable-handle"
      aria-label={label}
      className={cn(
        "relative flex w-(--hairline) items-center justify-center bg-border outline-none after:absolute after:inset-y-0 after:left-1/2 after:w-2 after:-translate-x-1/2 focus-visible:ring-2 focus-visible:ring-focus-ring aria-[orientation=horizontal]:h-(--hairline) aria-[orientation=horizontal]:w-full",
        className,
      )}
      {...props}
    >
      {withHandle && <div data-slot="resizable-handle-grip" className="z-10 h-4 w-1 rounded-full bg-border" />}
    </Separator>
  );
}
