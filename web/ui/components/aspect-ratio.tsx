import { useState, type ComponentProps, type ReactNode } from "react";

import { cn } from "../lib/cn";

export interface AspectRatioProps extends ComponentProps<"div"> {
  /** Width divided by height. */
  ratio?: number;
}

export function AspectRatio({ className, ratio = 1, style, ...props }: AspectRatioProps) {
  return <div data-slot="aspect-ratio" style={{ aspectRatio: String(ratio), ...style }} className={cn("relative w-full overflow-hidden", className)} {...props} />;
}

export interface AspectRatioImageProps extends ComponentProps<"img"> {
  /** Shown when the image cannot be loaded. */
  fallback?: ReactNode;
}

/** An image filling its frame, with a placeholder until it loads and a fallback if it fails. */
export function AspectRatioImage({ className, fallback, onLoad, onError, ...props }: AspectRatioImageProps) {
  const [status, setStatus] = useState<"loading" | "loaded" | "error">("loading");
  return (
    <>
      {status === "loading" && <div data-slot="aspect-ratio-placeholder" aria-hidden="true" className="absolute inset-0 animate-skeleton-pulse bg-muted" />}
      {status === "error" ? (
        <div data-slot="aspect-ratio-fallback" className="absolute inset-0 flex items-center justify-center bg-muted text-sm text-muted-foreground">
          {fallback}
        </div>
      ) : (
        <img
          className={cn("size-full object-cover", className)}
          onLoad={(event) => {
            setStatus("loaded");
            onLoad?.(event);
          }}
          onError={(event) => {
            setStatus("error");
            onError?.(event);
          }}
          {...props}
        />
      )}
    </>
  );
}
