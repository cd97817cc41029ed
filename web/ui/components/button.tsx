import { Button as ButtonPrimitive } from "@base-ui/react/button";
import { cva, type VariantProps } from "class-variance-authority";
import { useEffect, useLayoutEffect, useRef, useState, type ComponentProps, type MouseEvent, type ReactNode } from "react";

import { ButtonFeedback, resetDelaysOf, type ButtonStatus, type ResetDelays } from "../lib/button-feedback";
import { cn } from "../lib/cn";
import { browserTimers, type Timers } from "../lib/timers";
import { Spinner } from "./spinner";

export const buttonVariants = cva(
  "relative inline-flex shrink-0 items-center justify-center gap-2 whitespace-nowrap rounded-md text-sm font-medium outline-none select-none transition-[color,background-color,box-shadow,transform,width] duration-200 focus-visible:ring-[3px] focus-visible:ring-focus-ring active:translate-y-px active:scale-97 disabled:pointer-events-none disabled:opacity-50 aria-busy:cursor-progress [&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4",
  {
    variants: {
      variant: {
        default: "bg-primary text-primary-foreground hover:bg-primary/90",
        outline: "border border-input bg-background hover:bg-accent hover:text-accent-foreground",
        secondary: "bg-secondary text-secondary-foreground hover:bg-secondary/80",
        ghost: "hover:bg-accent hover:text-accent-foreground",
        "ghost-destructive": "text-destructive hover:bg-destructive/10",
        destructive: "bg-destructive text-destructive-foreground hover:bg-destructive/90",
        link: "text-primary underline-offset-4 hover:underline",
        success: "bg-success text-success-foreground hover:bg-success/90",
        error: "bg-destructive text-destructive-foreground animate-button-shake",
      },
      size: {
        default: "h-9 px-4 py-2",
        xs: "h-6 gap-1 px-2 text-xs",
        sm: "h-8 gap-1.5 px-3",
        lg: "h-10 px-6",
        icon: "size-9",
        "icon-xs": "size-6",
        "icon-sm": "size-8",
        "icon-lg": "size-10",
        "icon-xl": "size-12",
      },
      shape: { default: "", pill: "rounded-full" },
    },
    defaultVariants: { variant: "default", size: "default", shape: "default" },
  },
);

type Variant = NonNullable<VariantProps<typeof buttonVariants>["variant"]>;

export interface ButtonProps
  extends Omit<ComponentProps<"button">, "onClick" | "onError">,
    VariantProps<typeof buttonVariants> {
  focusableWhenDisabled?: boolean;
  onClick?: (event: MouseEvent<HTMLButtonElement>) => unknown;
  /** Track the promise the click handler returns. */
  feedback?: boolean;
  loading?: boolean;
  status?: ButtonStatus;
  onStatusChange?: (status: ButtonStatus) => void;
  onError?: (error: unknown) => void;
  resetDelay?: number | Partial<ResetDelays>;
  loadingLabel?: string;
  successLabel?: string;
  errorLabel?: string | ((error: unknown) => string);
  timers?: Timers;
}

function isIconSize(size: ButtonProps["size"]): boolean {
  return typeof size === "string" && size.startsWith("icon");
}

function feedbackVariant(variant: Variant, status: ButtonStatus): Variant {
  if (variant === "ghost" || variant === "link") return variant;
  if (status === "success") return "success";
  if (status === "error") return "error";
  return variant;
}

const statusText = { success: "text-success", error: "text-destructive" } as const;

function CheckIcon() {
  return (
    <svg viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.25" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <circle cx="12" cy="12" r="10" strokeDasharray="64" className="animate-button-draw-circle" />
      <path d="m8 12.5 2.5 2.5 5.5-6" strokeDasharray="24" className="animate-button-draw-check" />
    </svg>
  );
}

function ErrorIcon() {
  return (
    <svg viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.25" strokeLinecap="round" aria-hidden="true">
      <circle cx="12" cy="12" r="10" />
      <path d="M12 7.5v5.5M12 16.5v.01" />
    </svg>
  );
}

export function Button({
  className,
  variant = "default",
  size = "default",
  shape = "default",
  disabled,
  focusableWhenDisabled,
  onClick,
  feedback,
  loading,
  status: controlledStatus,
  onStatusChange,
  onError,
  resetDelay,
  loadingLabel,
  successLabel = "Done",
  errorLabel = "Failed",
  timers = browserTimers,
  children,
  onPointerEnter,
  onPointerLeave,
  onFocus,
  onBlur,
  type = "button",
  ...props
}: ButtonProps) {
  const [trackedStatus, setTrackedStatus] = useState<ButtonStatus>("idle");
  const [error, setError] = useState<unknown>(undefined);
  const [inFeedbackMode, setInFeedbackMode] = useState(false);
  const wantsFeedback = Boolean(feedback) || loading !== undefined || controlledStatus !== undefined;
  // Once in feedback mode, a button stays in it so its layout does not jump back.
  const feedbackMode = inFeedbackMode || wantsFeedback;
  useEffect(() => {
    if (wantsFeedback) setInFeedbackMode(true);
  }, [wantsFeedback]);

  const callbacks = useRef({ onStatusChange, onError });
  callbacks.current = { onStatusChange, onError };
  const model = useRef<ButtonFeedback | null>(null);
  if (model.current === null) {
    model.current = new ButtonFeedback({
      timers,
      onStatus: (next) => {
        setTrackedStatus(next);
        callbacks.current.onStatusChange?.(next);
      },
      onError: (reason) => {
        setError(reason);
        callbacks.current.onError?.(reason);
      },
    });
  }
  const feedbackModel = model.current;
  feedbackModel.resetDelays = resetDelaysOf(resetDelay);
  useEffect(() => {
    // Leaving the page, like unmounting, drops pending timers and returns to idle.
    const onPageHide = () => feedbackModel.reset();
    window.addEventListener("pagehide", onPageHide);
    return () => {
      window.removeEventListener("pagehide", onPageHide);
      feedbackModel.reset();
    };
  }, [feedbackModel]);

  const status: ButtonStatus = controlledStatus ?? (loading ? "loading" : trackedStatus);
  const busy = status === "loading";
  const shownVariant = feedbackMode ? feedbackVariant(variant ?? "default", status) : (variant ?? "default");
  const iconOnly = isIconSize(size);
  // A label function only sees a real error.
  const errorText = typeof errorLabel !== "function" ? errorLabel : status === "error" ? errorLabel(error) : "";
  const announcement = { idle: "", loading: loadingLabel ?? "Loading", success: successLabel, error: errorText }[status];

  const layers = useRef<Record<ButtonStatus, HTMLSpanElement | null>>({ idle: null, loading: null, success: null, error: null });
  const [width, setWidth] = useState<number | undefined>(undefined);
  useLayoutEffect(() => {
    if (!feedbackMode) return;
    const measured = busy && !loadingLabel ? layers.current.idle : layers.current[status];
    if (measured) setWidth(measured.scrollWidth || undefined);
  }, [feedbackMode, status, busy, loadingLabel]);

  const handleClick = (event: MouseEvent<HTMLButtonElement>) => {
    if (!feedback) {
      onClick?.(event);
      return;
    }
    feedbackModel.click(onClick && (() => onClick(event)));
  };

  const ghostText = (shownVariant === "ghost" || shownVariant === "link") && (status === "success" || status === "error") ? statusText[status] : undefined;

  const layer = (name: ButtonStatus, content: ReactNode) => (
    <span
      key={name}
      ref={(element) => {
        layers.current[name] = element;
      }}
      data-slot="button-layer"
      data-state={name === status ? "active" : "inactive"}
      aria-hidden={name === status ? undefined : true}
      className={cn(
        "col-start-1 row-start-1 inline-flex items-center justify-center gap-2 whitespace-nowrap",
        name === status ? "animate-button-state-in" : "pointer-events-none animate-button-state-out opacity-0",
      )}
    >
      {content}
    </span>
  );

  // The status line sits beside the button, not inside it: modal popups hide the page but keep
  // live regions audible, and a live region inside the button would leave it without a name.
  return (
    <>
      <ButtonPrimitive
        data-slot="button"
        data-variant={shownVariant}
        data-size={size}
        data-shape={shape}
        data-status={feedbackMode ? status : undefined}
        type={type}
        disabled={Boolean(disabled) || busy}
        focusableWhenDisabled={focusableWhenDisabled || busy}
        aria-busy={busy || undefined}
        className={cn(buttonVariants({ variant: shownVariant, size, shape }), ghostText, className)}
        onClick={handleClick}
        onPointerEnter={(event) => {
          feedbackModel.setHovered(true);
          onPointerEnter?.(event);
        }}
        onPointerLeave={(event) => {
          feedbackModel.setHovered(false);
          onPointerLeave?.(event);
        }}
        onFocus={(event) => {
          feedbackModel.setFocused(true);
          onFocus?.(event);
        }}
        onBlur={(event) => {
          feedbackModel.setFocused(false);
          onBlur?.(event);
        }}
        {...props}
      >
        {feedbackMode ? (
          <span data-slot="button-content" className="grid overflow-hidden transition-[width] duration-200" style={{ width }}>
            {layer("idle", children)}
            {layer("loading", (
              <>
                <Spinner aria-hidden />
                {!iconOnly && loadingLabel}
              </>
            ))}
            {layer("success", (
              <>
                <CheckIcon />
                {!iconOnly && successLabel}
              </>
            ))}
            {layer("error", (
              <>
                <ErrorIcon />
                {!iconOnly && errorText}
              </>
            ))}
          </span>
        ) : (
          children
        )}
      </ButtonPrimitive>
      {feedbackMode && (
        <span data-slot="button-status" role="status" aria-live="polite" className="sr-only">
          {announcement}
        </span>
      )}
    </>
  );
}
