import { cva, type VariantProps } from "class-variance-authority";
import { useEffect, useRef, useState, type ComponentProps } from "react";

import { cn } from "../lib/cn";
import { inputCountMessage, inputCountState, type InputCountState } from "../lib/counts";

const fieldClasses =
  "w-full min-w-0 rounded-md border border-input bg-transparent text-foreground outline-none transition-[color,box-shadow] placeholder:text-muted-foreground focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-focus-ring disabled:cursor-not-allowed disabled:opacity-50 aria-invalid:border-destructive data-[shake]:animate-button-shake";

export const inputVariants = cva(fieldClasses, {
  variants: { size: { sm: "h-8 px-2.5 text-sm", default: "h-9 px-3 text-sm", lg: "h-10 px-3.5 text-base" } },
  defaultVariants: { size: "default" },
});

export const shakeMs = 400;

/** Shakes an invalid control once when its form is submitted (Enter or a submit click). */
function useShakeOnInvalidSubmit(element: HTMLInputElement | HTMLTextAreaElement | null) {
  useEffect(() => {
    if (!element) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onInvalid = () => {
      const target = element.closest<HTMLElement>("[data-slot=input-group]") ?? element;
      target.dataset.shake = "";
      clearTimeout(timer);
      timer = setTimeout(() => delete target.dataset.shake, shakeMs);
    };
    element.addEventListener("invalid", onInvalid);
    return () => {
      element.removeEventListener("invalid", onInvalid);
      clearTimeout(timer);
    };
  }, [element]);
}

export interface InputProps extends Omit<ComponentProps<"input">, "size">, VariantProps<typeof inputVariants> {}

export function Input({ className, size, type = "text", ...props }: InputProps) {
  const [element, setElement] = useState<HTMLInputElement | null>(null);
  useShakeOnInvalidSubmit(element);
  return <input ref={setElement} data-slot="input" data-size={size ?? "default"} type={type} className={cn(inputVariants({ size }), className)} {...props} />;
}

export function Textarea({ className, ...props }: ComponentProps<"textarea">) {
  const [element, setElement] = useState<HTMLTextAreaElement | null>(null);
  useShakeOnInvalidSubmit(element);
  return <textarea ref={setElement} data-slot="textarea" className={cn(fieldClasses, "min-h-16 px-3 py-2 text-sm", className)} {...props} />;
}

export interface InputCountProps extends Omit<ComponentProps<"span">, "children"> {
  length: number;
  max: number;
  /** The id of the counted text control; typing into it at the limit shakes the count. */
  fieldId?: string;
}

/** Current length against the maximum, announced when it nears or reaches the limit. */
export function InputCount({ className, length, max, fieldId, ...props }: InputCountProps) {
  const state = inputCountState(length, max);
  const [announcement, setAnnouncement] = useState("");
  const [shaking, setShaking] = useState(false);
  const previous = useRef<{ state: InputCountState; length: number }>({ state, length });
  useEffect(() => {
    const before = previous.current;
    if (before.state !== state) setAnnouncement(state === "normal" ? "" : inputCountMessage(length, max));
    previous.current = { state, length };
  }, [state, length, max]);
  useEffect(() => {
    if (!fieldId || state !== "limit") return;
    const onBeforeInput = (event: Event) => {
      const input = event as InputEvent;
      if ((input.target as Element | null)?.id === fieldId && input.inputType.startsWith("insert")) setShaking(true);
    };
    document.addEventListener("beforeinput", onBeforeInput);
    return () => document.removeEventListener("beforeinput", onBeforeInput);
  }, [fieldId, state]);
  useEffect(() => {
    if (!shaking) return;
    const timer = setTimeout(() => setShaking(false), shakeMs);
    return () => clearTimeout(timer);
  }, [shaking]);
  return (
    <span
      data-slot="input-count"
      data-state={state}
      data-shake={shaking || undefined}
      className={cn(
        "text-xs text-muted-foreground tabular-nums data-[shake]:animate-button-shake data-[state=limit]:text-destructive data-[state=near]:text-warning",
        className,
      )}
      {...props}
    >
      <span aria-hidden="true">
        {length}/{max}
      </span>
      <span role="status" aria-live="polite" className="sr-only">
        {announcement}
      </span>
    </span>
  );
}
