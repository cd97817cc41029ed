import { PreviewCard } from "@base-ui/react/preview-card";
import type { ComponentProps } from "react";

import { withKitClasses } from "../lib/state-class-name";

export const HoverCard = PreviewCard.Root;

export function HoverCardTrigger(props: ComponentProps<typeof PreviewCard.Trigger>) {
  return <PreviewCard.Trigger data-slot="hover-card-trigger" {...props} />;
}

export interface HoverCardContentProps extends ComponentProps<typeof PreviewCard.Popup> {
  side?: ComponentProps<typeof PreviewCard.Positioner>["side"];
  align?: ComponentProps<typeof PreviewCard.Positioner>["align"];
  sideOffset?: number;
  showArrow?: boolean;
}

export function HoverCardContent({ className, side, align, sideOffset = 8, showArrow = false, children, ...props }: HoverCardContentProps) {
  return (
    <PreviewCard.Portal>
      <PreviewCard.Positioner data-slot="hover-card-positioner" side={side} align={align} sideOffset={sideOffset} className="z-50">
        <PreviewCard.Popup
          data-slot="hover-card-content"
          className={withKitClasses(
            "w-64 origin-[var(--transform-origin)] rounded-lg border border-border bg-popover text-popover-foreground shadow-md outline-none transition-[opacity,transform] duration-150 data-[ending-style]:scale-95 data-[ending-style]:opacity-0 data-[starting-style]:scale-95 data-[starting-style]:opacity-0",
            className,
          )}
          {...props}
        >
          <div data-slot="hover-card-viewport">
            <div data-slot="hover-card-body" className="p-4">
              {children}
            </div>
          </div>
          {showArrow && (
            <PreviewCard.Arrow
              data-slot="hover-card-arrow"
              className="size-2.5 rotate-45 border-border bg-popover data-[side=bottom]:-top-1.25 data-[side=bottom]:border-t data-[side=bottom]:border-l data-[side=top]:-bottom-1.25 data-[side=top]:border-r data-[side=top]:border-b"
            />
          )}
        </PreviewCard.Popup>
      </PreviewCard.Positioner>
    </PreviewCard.Portal>
  );
}
