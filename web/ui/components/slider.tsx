import { Slider as SliderPrimitive } from "@base-ui/react/slider";
import type { ComponentProps } from "react";

import { withKitClasses } from "../lib/state-class-name";

export interface SliderProps extends ComponentProps<typeof SliderPrimitive.Root> {
  /** The accessible name of each thumb, in order. */
  thumbLabels?: readonly string[];
}

export function Slider({ className, thumbLabels, defaultValue, value, orientation = "horizontal", ...props }: SliderProps) {
  const values = value ?? defaultValue;
  const thumbs = Array.isArray(values) ? values.length : 1;
  return (
    <SliderPrimitive.Root
      data-slot="slider"
      data-orientation={orientation}
      orientation={orientation}
      defaultValue={defaultValue}
      value={value}
      className={withKitClasses("relative flex w-full touch-none items-center select-none data-[orientation=vertical]:h-full data-[orientation=vertical]:w-auto data-[disabled]:opacity-50", className)}
      {...props}
    >
      <SliderPrimitive.Control data-slot="slider-control" className="relative flex w-full items-center py-2 data-[orientation=vertical]:h-full data-[orientation=vertical]:w-auto data-[orientation=vertical]:px-2">
        <SliderPrimitive.Track
          data-slot="slider-track"
          className="relative h-1.5 w-full grow overflow-hidden rounded-full bg-muted data-[orientation=vertical]:h-full data-[orientation=vertical]:w-1.5"
        >
          <SliderPrimitive.Indicator data-slot="slider-range" className="bg-primary data-[orientation=horizontal]:h-full data-[orientation=vertical]:w-full" />
        </SliderPrimitive.Track>
        {Array.from({ length: thumbs }, (_, index) => (
          <SliderPrimitive.Thumb
            key={index}
            index={index}
            data-slot="slider-thumb"
            aria-label={thumbLabels?.[index]}
            className="block size-4 shrink-0 rounded-full border border-primary bg-background shadow-sm outline-none transition-[box-shadow] hover:ring-4 hover:ring-focus-ring has-[:focus-visible]:ring-4 has-[:focus-visible]:ring-focus-ring"
          />
        ))}
      </SliderPrimitive.Control>
    </SliderPrimitive.Root>
  );
}
