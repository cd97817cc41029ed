import { Field as FieldPrimitive } from "@base-ui/react/field";
import { cva, type VariantProps } from "class-variance-authority";
import { createContext, useContext, useEffect, useRef, useState, type ComponentProps, type ReactNode } from "react";

import { cn } from "../lib/cn";
import { fieldErrorLines } from "../lib/field-errors";
import { withKitClasses } from "../lib/state-class-name";
import { InputCount } from "./input";

export function FieldGroup({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="field-group" className={cn("@container/field-group flex w-full flex-col gap-6", className)} {...props} />;
}

export const fieldVariants = cva("group/field flex w-full gap-2 data-[invalid]:text-destructive", {
  variants: {
    orientation: {
      vertical: "flex-col",
      horizontal: "flex-row items-center [&>[data-slot=field-label]]:flex-auto",
      responsive: "flex-col @md/field-group:flex-row @md/field-group:items-center",
    },
  },
  defaultVariants: { orientation: "vertical" },
});

type Requirement = "required" | "optional" | undefined;
const FieldContext = createContext<{ requirement: Requirement }>({ requirement: undefined });

export interface FieldProps extends ComponentProps<typeof FieldPrimitive.Root>, VariantProps<typeof fieldVariants> {
  required?: boolean;
  /** Marks the label "Optional" instead. */
  optional?: boolean;
}

export function Field({ className, orientation, required, optional, ...props }: FieldProps) {
  const requirement: Requirement = required ? "required" : optional ? "optional" : undefined;
  return (
    <FieldContext.Provider value={{ requirement }}>
      <FieldPrimitive.Root
        data-slot="field"
        data-orientation={orientation ?? "vertical"}
        className={withKitClasses(fieldVariants({ orientation }), className)}
        {...props}
      />
    </FieldContext.Provider>
  );
}

export function FieldLabel({ className, children, ...props }: ComponentProps<typeof FieldPrimitive.Label>) {
  const { requirement } = useContext(FieldContext);
  return (
    <FieldPrimitive.Label
      data-slot="field-label"
      className={withKitClasses("flex items-center gap-1 text-sm leading-snug font-medium select-none group-data-[disabled]/field:opacity-50", className)}
      {...props}
    >
      {children}
      {requirement && (
        <span data-slot="field-indicator" data-state={requirement} className="text-muted-foreground data-[state=required]:text-destructive">
          {requirement === "required" ? <span aria-hidden="true">*</span> : "Optional"}
        </span>
      )}
    </FieldPrimitive.Label>
  );
}

export function FieldDescription({ className, ...props }: ComponentProps<typeof FieldPrimitive.Description>) {
  return <FieldPrimitive.Description data-slot="field-description" className={withKitClasses("text-sm text-muted-foreground", className)} {...props} />;
}

export interface FieldCounterProps extends Omit<ComponentProps<"span">, "children"> {
  max: number;
}

/** Counts the characters of the field's text control as the user types. */
export function FieldCounter({ className, max, ...props }: FieldCounterProps) {
  const anchor = useRef<HTMLSpanElement>(null);
  const [length, setLength] = useState(0);
  const [fieldId, setFieldId] = useState<string | undefined>();
  useEffect(() => {
    const control = anchor.current?.closest("[data-slot=field]")?.querySelector<HTMLInputElement | HTMLTextAreaElement>("input, textarea");
    if (!control) return;
    const update = () => setLength(control.value.length);
    update();
    setFieldId(control.id || undefined);
    control.addEventListener("input", update);
    return () => control.removeEventListener("input", update);
  }, []);
  return (
    <span ref={anchor} data-slot="field-counter" className={cn("ml-auto", className)} {...props}>
      <InputCount length={length} max={max} fieldId={fieldId} />
    </span>
  );
}

export interface FieldErrorProps extends Omit<ComponentProps<"div">, "children"> {
  /** Error texts; trimmed and shown once each. */
  errors?: readonly (string | null | undefined)[];
  children?: ReactNode;
}

/** The field's errors, one line or a list, opening and closing in 200 ms. */
export function FieldError({ className, errors = [], children, ...props }: FieldErrorProps) {
  const lines = fieldErrorLines(errors);
  const open = children !== undefined || lines.length > 0;
  return (
    <div
      data-slot="field-error"
      data-state={open ? "open" : "closed"}
      role="alert"
      className={cn(
        "grid text-sm text-destructive transition-[grid-template-rows,opacity] duration-200 data-[state=closed]:grid-rows-[0fr] data-[state=closed]:opacity-0 data-[state=open]:grid-rows-[1fr] motion-reduce:transition-none",
        className,
      )}
      {...props}
    >
      <div data-slot="field-error-content" className="min-h-0 overflow-hidden">
        {children ??
          (lines.length === 1 ? (
            lines[0]
          ) : lines.length > 1 ? (
            <ul className="ml-4 flex list-disc flex-col gap-1">
              {lines.map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ul>
          ) : null)}
      </div>
    </div>
  );
}

export const FieldControl = FieldPrimitive.Control;
