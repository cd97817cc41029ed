import { AlertDialog as AlertDialogPrimitive } from "@base-ui/react/alert-dialog";
import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";

import { cn } from "../lib/cn";
import { buttonVariants } from "./button";

type Classed<T> = Omit<T, "className"> & { className?: string };

export const AlertDialog = AlertDialogPrimitive.Root;

export function AlertDialogTrigger(props: ComponentProps<typeof AlertDialogPrimitive.Trigger>) {
  return <AlertDialogPrimitive.Trigger data-slot="alert-dialog-trigger" {...props} />;
}

export const alertDialogContentVariants = cva(
  "fixed top-1/2 left-1/2 z-50 grid w-[calc(100vw-2rem)] -translate-x-1/2 -translate-y-1/2 gap-4 rounded-xl border border-border bg-popover p-6 text-popover-foreground shadow-lg outline-none transition-[opacity,transform] duration-200 data-[ending-style]:scale-95 data-[ending-style]:opacity-0 data-[starting-style]:scale-95 data-[starting-style]:opacity-0",
  { variants: { size: { default: "max-w-lg", sm: "max-w-xs" } }, defaultVariants: { size: "default" } },
);

export interface AlertDialogContentProps extends Classed<ComponentProps<typeof AlertDialogPrimitive.Popup>>, VariantProps<typeof alertDialogContentVariants> {}

export function AlertDialogContent({ className, size, ...props }: AlertDialogContentProps) {
  return (
    <AlertDialogPrimitive.Portal>
      <AlertDialogPrimitive.Backdrop className="fixed inset-0 z-50 bg-black/50 transition-opacity duration-200 data-[ending-style]:opacity-0 data-[starting-style]:opacity-0" />
      <AlertDialogPrimitive.Popup data-slot="alert-dialog-content" data-size={size ?? "default"} className={cn(alertDialogContentVariants({ size }), className)} {...props} />
    </AlertDialogPrimitive.Portal>
  );
}

export function AlertDialogHeader({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="alert-dialog-header" className={cn("flex flex-col gap-1.5", className)} {...props} />;
}

export function AlertDialogFooter({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="alert-dialog-footer" className={cn("flex flex-col-reverse gap-2 sm:flex-row sm:justify-end", className)} {...props} />;
}

export const alertDialogMediaVariants = cva("mb-2 inline-flex size-10 items-center justify-center rounded-full [&_svg]:size-5", {
  variants: { variant: { default: "bg-muted text-foreground", destructive: "bg-destructive/10 text-destructive" } },
  defaultVariants: { variant: "default" },
});

export interface AlertDialogMediaProps extends ComponentProps<"div">, VariantProps<typeof alertDialogMediaVariants> {}

export function AlertDialogMedia({ className, variant, ...props }: AlertDialogMediaProps) {
  return <div data-slot="alert-dialog-media" data-variant={variant ?? "default"} className={cn(alertDialogMediaVariants({ variant }), className)} {...props} />;
}

export function AlertDialogTitle({ className, ...props }: Classed<ComponentProps<typeof AlertDialogPrimitive.Title>>) {
  return <AlertDialogPrimitive.Title data-slot="alert-dialog-title" className={cn("text-lg font-semibold", className)} {...props} />;
}

export function AlertDialogDescription({ className, ...props }: Classed<ComponentProps<typeof AlertDialogPrimitive.Description>>) {
  return <AlertDialogPrimitive.Description data-slot="alert-dialog-description" className={cn("text-sm text-muted-foreground", className)} {...props} />;
}

export function AlertDialogAction({ className, ...props }: Classed<ComponentProps<typeof AlertDialogPrimitive.Close>>) {
  return <AlertDialogPrimitive.Close data-slot="alert-dialog-action" className={cn(buttonVariants(), className)} {...props} />;
}

export function AlertDialogCancel({ className, ...props }: Classed<ComponentProps<typeof AlertDialogPrimitive.Close>>) {
  return <AlertDialogPrimitive.Close data-slot="alert-dialog-cancel" className={cn(buttonVariants({ variant: "outline" }), className)} {...props} />;
}
