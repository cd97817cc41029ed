import { cva, type VariantProps } from "class-variance-authority";
import { createContext, useContext, useRef, type ComponentProps, type RefObject } from "react";

import { cn } from "../lib/cn";
import { CloseIcon } from "./icons";

interface InputGroupContextValue {
  control: RefObject<HTMLInputElement | null>;
}

const InputGroupContext = createContext<InputGroupContextValue | null>(null);

function useInputGroup(part: string): InputGroupContextValue {
  const context = useContext(InputGroupContext);
  if (!context) throw new Error(`<${part}> must be used within <InputGroup>.`);
  return context;
}

export const inputGroupVariants = cva(
  "group/input-group relative flex w-full items-center rounded-md border border-input bg-transparent transition-[color,box-shadow] has-[[data-slot=input-group-control]:focus-visible]:border-ring has-[[data-slot=input-group-control]:focus-visible]:ring-[3px] has-[[data-slot=input-group-control]:focus-visible]:ring-focus-ring has-[[aria-invalid=true]]:border-destructive data-[shake]:animate-button-shake",
  {
    variants: { size: { sm: "h-8 text-sm", default: "h-9 text-sm", lg: "h-10 text-base" } },
    defaultVariants: { size: "default" },
  },
);

export interface InputGroupProps extends ComponentProps<"div">, VariantProps<typeof inputGroupVariants> {}

export function InputGroup({ className, size, ...props }: InputGroupProps) {
  const control = useRef<HTMLInputElement | null>(null);
  return (
    <InputGroupContext.Provider value={{ control }}>
      <div role="group" data-slot="input-group" data-size={size ?? "default"} className={cn(inputGroupVariants({ size }), className)} {...props} />
    </InputGroupContext.Provider>
  );
}

export function InputGroupAddon({ className, ...props }: ComponentProps<"div">) {
  useInputGroup("InputGroupAddon");
  return <div data-slot="input-group-addon" className={cn("flex h-full items-center gap-2 px-3 text-muted-foreground [&>svg]:size-4", className)} {...props} />;
}

export function InputGroupText({ className, ...props }: ComponentProps<"span">) {
  useInputGroup("InputGroupText");
  return <span data-slot="input-group-text" className={cn("text-sm text-muted-foreground", className)} {...props} />;
}

export function InputGroupButton({ className, type = "button", ...props }: ComponentProps<"button">) {
  useInputGroup("InputGroupButton");
  return (
    <button
      type={type}
      data-slot="input-group-button"
      className={cn("mx-1 inline-flex h-6 items-center gap-1 rounded-sm px-2 text-sm outline-none hover:bg-accent focus-visible:ring-2 focus-visible:ring-focus-ring", className)}
      {...props}
    />
  );
}

export function InputGroupControl({ className, ref, ...props }: ComponentProps<"input">) {
  const { control } = useInputGroup("InputGroupControl");
  return (
    <input
      data-slot="input-group-control"
      ref={(element) => {
        control.current = element;
        if (typeof ref === "function") ref(element);
        else if (ref) ref.current = element;
      }}
      className={cn("h-full min-w-0 flex-1 bg-transparent px-3 outline-none placeholder:text-muted-foreground", className)}
      {...props}
    />
  );
}

export interface InputGroupClearProps extends Omit<ComponentProps<"button">, "onClick"> {
  onClear: () => void;
}

/** Clears the group's control and gives it the focus back. */
export function InputGroupClear({ className, onClear, "aria-label": label = "Clear", ...props }: InputGroupClearProps) {
  const { control } = useInputGroup("InputGroupClear");
  return (
    <button
      type="button"
      data-slot="input-group-clear"
      aria-label={label}
      onClick={() => {
        onClear();
        control.current?.focus();
      }}
      className={cn("mx-1 inline-flex size-6 items-center justify-center rounded-sm text-muted-foreground outline-none hover:bg-accent focus-visible:ring-2 focus-visible:ring-focus-ring", className)}
      {...props}
    >
      <CloseIcon className="size-3.5" />
    </button>
  );
}
