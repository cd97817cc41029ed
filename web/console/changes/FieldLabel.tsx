// A label that mirrors its control's state (disabled, required, invalid, read-only) as data attributes.
import { useEffect, useRef, useState, type ComponentProps } from "react";

import { cn } from "../../ui/lib/cn";

export interface FieldLabelProps extends ComponentProps<"label"> {
  readonly indicator?: "required" | "optional";
  readonly optionalText?: string;
}

interface ControlState {
  readonly disabled: boolean;
  readonly required: boolean;
  readonly invalid: boolean;
  readonly readOnly: boolean;
}

const NO_STATE: ControlState = { disabled: false, required: false, invalid: false, readOnly: false };
const INPUT_LIKE = "input, textarea, select, button, [role=combobox], [role=checkbox], [role=switch], [contenteditable=true]";

function controlOf(label: HTMLLabelElement): Element | null {
  return label.htmlFor ? label.ownerDocument.getElementById(label.htmlFor) : label.querySelector(INPUT_LIKE);
}

function readState(control: Element | null): ControlState {
  if (!control) return NO_STATE;
  const has = (name: string) => control.hasAttribute(name) && control.getAttribute(name) !== "false";
  const matches = (selector: string) => {
    try {
      return control.matches(selector);
    } catch {
      return false;
    }
  };
  return {
    disabled: has("disabled") || has("aria-disabled") || matches(":disabled"),
    required: has("required") || has("aria-required"),
    invalid: has("aria-invalid") || matches(":user-invalid"),
    readOnly: has("readonly") || has("aria-readonly"),
  };
}

const sameState = (a: ControlState, b: ControlState) =>
  a.disabled === b.disabled && a.required === b.required && a.invalid === b.invalid && a.readOnly === b.readOnly;

export function FieldLabel({ indicator, optionalText = "Optional", className, children, onMouseDown, ...props }: FieldLabelProps) {
  const ref = useRef<HTMLLabelElement | null>(null);
  const [state, setState] = useState<ControlState>(NO_STATE);
  useEffect(() => {
    const label = ref.current;
    if (!label) return;
    let observed: Element | null = null;
    const attributes = new MutationObserver(() => refresh());
    const refresh = () => {
      const control = controlOf(label);
      if (control !== observed) {
        attributes.disconnect();
        if (control) attributes.observe(control, { attributes: true });
        content.observe(label, { childList: true, subtree: true });
        observed = control;
      }
      const next = readState(control);
      setState((current) => (sameState(current, next) ? current : next));
    };
    const content = new MutationObserver(refresh);
    content.observe(label, { childList: true, subtree: true });
    refresh();
    const view = label.ownerDocument.defaultView ?? window;
    const events = ["input", "change", "focusout", "invalid"] as const;
    for (const name of events) view.addEventListener(name, refresh, true);
    return () => {
      attributes.disconnect();
      content.disconnect();
      for (const name of events) view.removeEventListener(name, refresh, true);
    };
  }, [props.htmlFor]);
  return (
    <label
      ref={ref}
      data-slot="label"
      data-disabled={state.disabled || undefined}
      data-required={state.required || undefined}
      data-invalid={state.invalid || undefined}
      data-readonly={state.readOnly || undefined}
      className={cn("flex items-center gap-1 text-sm font-medium data-[disabled]:opacity-50 data-[invalid]:text-destructive", className)}
      onMouseDown={(event) => {
        onMouseDown?.(event);
        // A double click on the label itself selects no text.
        if (event.detail > 1 && !(event.target as Element).closest(INPUT_LIKE)) event.preventDefault();
      }}
      {...props}
    >
      {children}
      {indicator === "required" && state.required ? <span aria-hidden="true" className="text-destructive">*</span> : null}
      {indicator === "optional" && !state.required ? <span className="text-muted-foreground font-normal">{optionalText}</span> : null}
    </label>
  );
}
