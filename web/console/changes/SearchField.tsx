// A search input with its label, a search icon and a clear button.
import { useId, type ComponentProps } from "react";

import { cn } from "../../ui/lib/cn";
import { SearchIcon } from "../../ui/components/icons";
import { InputGroup, InputGroupAddon, InputGroupClear, InputGroupControl } from "../../ui/components/input-group";
import { FieldLabel } from "./FieldLabel.tsx";

export interface SearchFieldProps extends Omit<ComponentProps<"input">, "size" | "value" | "type"> {
  readonly label: string;
  readonly hideLabel?: boolean;
  readonly value: string;
  readonly onValueChange: (value: string) => void;
  readonly size?: "sm" | "default" | "lg";
}

export function SearchField({ label, hideLabel = false, value, onValueChange, size, id, className, ...input }: SearchFieldProps) {
  const generated = useId();
  const inputId = id ?? `search-${generated}`;
  return (
    <div data-slot="search-field" className={cn("flex flex-col gap-1.5", className)}>
      <FieldLabel htmlFor={inputId} className={hideLabel ? "sr-only" : undefined}>
        {label}
      </FieldLabel>
      <InputGroup size={size}>
        <InputGroupAddon className="pe-0">
          <SearchIcon aria-hidden="true" />
        </InputGroupAddon>
        <InputGroupControl id={inputId} type="search" value={value} onChange={(event) => onValueChange(event.target.value)} {...input} />
        {value !== "" ? <InputGroupClear aria-label="Clear search" onClear={() => onValueChange("")} /> : null}
      </InputGroup>
    </div>
  );
}
