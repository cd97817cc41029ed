import { Avatar as AvatarPrimitive } from "@base-ui/react/avatar";
import { cva, type VariantProps } from "class-variance-authority";
import { Children, type ComponentProps, type ReactNode } from "react";

import { cn } from "../lib/cn";
import { avatarGroupLayout } from "../lib/counts";

export const avatarVariants = cva("relative inline-flex shrink-0 items-center justify-center bg-muted text-muted-foreground select-none", {
  variants: {
    size: { xs: "size-5 text-[0.5rem]", sm: "size-6 text-[0.625rem]", default: "size-8 text-xs", lg: "size-10 text-sm", xl: "size-12 text-base" },
    shape: { circle: "rounded-full", square: "rounded-md" },
    status: {
      none: "",
      online: "after:bg-success",
      away: "after:bg-warning",
      busy: "after:bg-destructive",
      offline: "after:bg-muted-foreground",
    },
  },
  compoundVariants: [
    {
      status: ["online", "away", "busy", "offline"],
      className: "after:absolute after:right-0 after:bottom-0 after:size-2 after:rounded-full after:ring-2 after:ring-background",
    },
  ],
  defaultVariants: { size: "default", shape: "circle", status: "none" },
});

export interface AvatarProps extends Omit<ComponentProps<typeof AvatarPrimitive.Root>, "className">, VariantProps<typeof avatarVariants> {
  className?: string;
}

export function Avatar({ className, size, shape, status, ...props }: AvatarProps) {
  return (
    <AvatarPrimitive.Root
      data-slot="avatar"
      data-size={size ?? "default"}
      data-shape={shape ?? "circle"}
      data-status={status ?? "none"}
      className={cn(avatarVariants({ size, shape, status }), className)}
      {...props}
    />
  );
}

export function AvatarImage({ className, ...props }: Omit<ComponentProps<typeof AvatarPrimitive.Image>, "className"> & { className?: string }) {
  return <AvatarPrimitive.Image data-slot="avatar-image" className={cn("size-full rounded-[inherit] object-cover", className)} {...props} />;
}

function PersonIcon() {
  return (
    <svg viewBox="0 0 24 24" className="size-3/5" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
      <circle cx="12" cy="8" r="4" />
      <path d="M4 21a8 8 0 0 1 16 0" />
    </svg>
  );
}

export function AvatarFallback({ className, delay = 0, children, ...props }: Omit<ComponentProps<typeof AvatarPrimitive.Fallback>, "className"> & { className?: string }) {
  const empty = children === undefined || children === null || children === "";
  return (
    <AvatarPrimitive.Fallback data-slot="avatar-fallback" delay={delay} className={cn("flex size-full items-center justify-center rounded-[inherit] font-medium", className)} {...props}>
      {empty ? <PersonIcon /> : children}
    </AvatarPrimitive.Fallback>
  );
}

export interface AvatarGroupProps extends ComponentProps<"div"> {
  max?: number;
  children: ReactNode;
}

export function AvatarGroup({ className, max, children, ...props }: AvatarGroupProps) {
  const items = Children.toArray(children);
  const { shown, count } = avatarGroupLayout(items.length, max);
  return (
    <div data-slot="avatar-group" role="group" className={cn("flex -space-x-2 *:ring-2 *:ring-background", className)} {...props}>
      {items.slice(0, shown)}
      {count !== undefined && (
        <span data-slot="avatar-group-count" className="relative inline-flex size-8 items-center justify-center rounded-full bg-muted text-xs font-medium text-muted-foreground">
          {count}
        </span>
      )}
    </div>
  );
}
