import { Checkbox as CheckboxPrimitive } from "@base-ui/react/checkbox";
import { Switch as SwitchPrimitive } from "@base-ui/react/switch";
import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";

import { cn } from "../lib/cn";

export function Checkbox({ className, ...props }: Omit<ComponentProps<typeof CheckboxPrimitive.Root>, "className"> & { className?: string }) {
  return (
    <CheckboxPrimitive.Root
      data-slot="checkbox"
      className={cn(
        "peer inline-flex size-4 shrink-0 items-center justify-center rounded-sm border border-input outline-none focus-visible:ring-[3px] focus-visible:ring-focus-ring disabled:opacity-50 data-[checked]:border-primary data-[checked]:bg-primary data-[checked]:text-primary-foreground",
        className,
      )}
      {...props}
    >
      <CheckboxPrimitive.Indicator data-slot="checkbox-indicator" className="flex text-current">
        <svg viewBox="0 0 24 24" className="size-3.5" fill="none" stroke="currentColor" strokeWidth="3" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
          <path d="m5 12.5 4.5 4.5L19 7.5" strokeDasharray="24" className="animate-checkbox-draw" />
        </svg>
      </CheckboxPrimitive.Indicator>
    </CheckboxPrimitive.Root>
  );
}

export const switchVariants = cva(
  "peer inline-flex shrink-0 items-center rounded-full border border-transparent bg-input outline-none transition-colors focus-visible:ring-[3px] focus-visible:ring-focus-ring disabled:opacity-50 data-[checked]:bg-primary",
  {
    variants: {
      variant: { default: "", ios: "data-[checked]:bg-success" },
      size: { sm: "h-4 w-7", default: "h-5 w-9", lg: "h-6 w-11" },
    },
    defaultVariants: { variant: "default", size: "default" },
  },
);

const thumbSizes = { sm: "size-3 data-[checked]:translate-x-3", default: "size-4 data-[checked]:translate-x-4", lg: "size-5 data-[checked]:translate-x-5" } as const;

export interface SwitchProps extends Omit<ComponentProps<typeof SwitchPrimitive.Root>, "className">, VariantProps<typeof switchVariants> {
  className?: string;
}

export function Switch({ className, variant, size, ...props }: SwitchProps) {
  return (
    <SwitchPrimitive.Root
      data-slot="switch"
      data-variant={variant ?? "default"}
      data-size={size ?? "default"}
      className={cn(switchVariants({ variant, size }), className)}
      {...props}
    >
      <SwitchPrimitive.Thumb
        data-slot="switch-thumb"
        className={cn("pointer-events-none block translate-x-0.5 rounded-full bg-background shadow-sm ring-0 transition-transform duration-200 ease-out-quint", thumbSizes[size ?? "default"])}
      />
    </SwitchPrimitive.Root>
  );
}
