import { cva, type VariantProps } from "class-variance-authority";
import { createContext, useContext, type ComponentProps } from "react";

import { cn } from "../lib/cn";
import { progressPercent } from "../lib/counts";

export const attachmentVariants = cva("group/attachment relative flex min-w-0 overflow-hidden rounded-lg border border-border bg-card text-card-foreground", {
  variants: {
    size: { default: "gap-3 p-2 text-sm", sm: "gap-2 p-1.5 text-sm", xs: "gap-1.5 p-1 text-xs" },
    orientation: { horizontal: "flex-row items-center", vertical: "flex-col" },
  },
  defaultVariants: { size: "default", orientation: "horizontal" },
});

type AttachmentVariants = VariantProps<typeof attachmentVariants>;
const AttachmentContext = createContext<AttachmentVariants>({});

export interface AttachmentProps extends ComponentProps<"div">, AttachmentVariants {}

export function Attachment({ className, size, orientation, ...props }: AttachmentProps) {
  return (
    <AttachmentContext.Provider value={{ size, orientation }}>
      <div
        data-slot="attachment"
        data-size={size ?? "default"}
        data-orientation={orientation ?? "horizontal"}
        className={cn(attachmentVariants({ size, orientation }), className)}
        {...props}
      />
    </AttachmentContext.Provider>
  );
}

export const attachmentMediaVariants = cva("flex shrink-0 items-center justify-center overflow-hidden rounded-md bg-muted text-muted-foreground [&_svg]:size-4", {
  variants: {
    variant: { icon: "", image: "[&_img]:size-full [&_img]:object-cover" },
    size: { default: "size-10", sm: "size-8", xs: "size-6" },
  },
  compoundVariants: [{ variant: "image", className: "group-data-[orientation=vertical]/attachment:aspect-video group-data-[orientation=vertical]/attachment:size-auto group-data-[orientation=vertical]/attachment:w-full" }],
  defaultVariants: { variant: "icon", size: "default" },
});

export interface AttachmentMediaProps extends ComponentProps<"div">, Pick<VariantProps<typeof attachmentMediaVariants>, "variant"> {}

export function AttachmentMedia({ className, variant, ...props }: AttachmentMediaProps) {
  const { size } = useContext(AttachmentContext);
  return <div data-slot="attachment-media" data-variant={variant ?? "icon"} className={cn(attachmentMediaVariants({ variant, size }), className)} {...props} />;
}

export function AttachmentContent({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="attachment-content" className={cn("flex min-w-0 flex-1 flex-col gap-0.5", className)} {...props} />;
}

export function AttachmentTitle({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="attachment-title" className={cn("truncate font-medium", className)} {...props} />;
}

export function AttachmentDescription({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="attachment-description" className={cn("truncate text-xs text-muted-foreground", className)} {...props} />;
}

export function AttachmentActions({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="attachment-actions" className={cn("flex shrink-0 items-center gap-1", className)} {...props} />;
}

export function AttachmentAction({ className, type = "button", ...props }: ComponentProps<"button">) {
  return (
    <button
      data-slot="attachment-action"
      type={type}
      className={cn(
        "inline-flex size-6 items-center justify-center rounded-md text-muted-foreground outline-none hover:bg-accent hover:text-accent-foreground focus-visible:ring-[3px] focus-visible:ring-focus-ring disabled:pointer-events-none disabled:opacity-50 [&_svg]:size-3.5",
        className,
      )}
      {...props}
    />
  );
}

export interface AttachmentProgressProps extends Omit<ComponentProps<"div">, "children"> {
  /** 0-100; absent while the size is unknown. */
  value?: number | null;
  label?: string;
}

/** An upload's progress as a thin bar along the attachment's bottom edge. */
export function AttachmentProgress({ className, value, label = "Uploading", ...props }: AttachmentProgressProps) {
  const percent = progressPercent(value);
  return (
    <div
      data-slot="attachment-progress"
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent === undefined ? undefined : Math.round(percent)}
      data-state={percent === undefined ? "indeterminate" : "determinate"}
      className={cn("absolute inset-x-0 bottom-0 h-0.5 overflow-hidden bg-muted", className)}
      {...props}
    >
      <div
        className={cn("h-full bg-primary transition-[width] duration-200", percent === undefined && "w-2/5 animate-progress-slide")}
        style={percent === undefined ? undefined : { width: `${percent}%` }}
      />
    </div>
  );
}

export function AttachmentGroup({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="attachment-group" className={cn("flex flex-col gap-2", className)} {...props} />;
}

export function AttachmentGroupList({ className, ...props }: ComponentProps<"ul">) {
  return <ul data-slot="attachment-group-list" className={cn("flex flex-wrap gap-2 [&>li]:min-w-0", className)} {...props} />;
}
