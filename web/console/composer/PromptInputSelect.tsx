// A composer chip that picks one of a few options (the session mode), with an optional key that
// moves to the next option.
import { IconChevronDown } from "@tabler/icons-react";
import { useState, type ReactNode } from "react";

import {
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuGroup,
  DropdownMenuLabel,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuTrigger,
  Kbd,
  Spinner,
  Tooltip,
  TooltipContent,
  TooltipTrigger,
  cn,
  useKeyboardShortcuts,
  type KeySpec,
} from "../../ui/index.ts";

export interface PromptInputSelectOption {
  readonly value: string;
  readonly label: string;
  readonly triggerLabel?: string;
  readonly description?: string;
  readonly detail?: string;
  readonly icon?: ReactNode;
  readonly disabled?: boolean;
  readonly busy?: boolean;
}

export interface PromptInputSelectProps {
  readonly options: readonly PromptInputSelectOption[];
  readonly value: string;
  readonly onValueChange: (value: string) => void;
  readonly label: string;
  readonly placeholder?: string;
  readonly icon?: ReactNode;
  readonly heading?: string;
  /** The key that moves to the next option, and its shown form. */
  readonly shortcut?: { readonly spec: KeySpec; readonly keys: string };
  readonly note?: ReactNode;
  readonly ariaLabel?: string;
  readonly disabled?: boolean;
  readonly returnFocusTo?: () => HTMLElement | null;
}

export function PromptInputSelect(props: PromptInputSelectProps) {
  const { options, value, onValueChange, label, placeholder, icon, heading, shortcut, note, ariaLabel, disabled, returnFocusTo } = props;
  const [announcement, setAnnouncement] = useState("");
  const chosen = options.find((option) => option.value === value);
  const shown = chosen?.triggerLabel ?? chosen?.label ?? placeholder ?? label;

  useKeyboardShortcuts([
    {
      spec: { allowWhileTyping: true, ...(shortcut?.spec ?? { code: "" }) },
      enabled: Boolean(shortcut) && !disabled && options.length >= 2,
      handler: () => {
        // The next option that can be chosen, wrapping.
        const at = options.findIndex((option) => option.value === value);
        const next = Array.from({ length: options.length - 1 }, (_, step) => options[(at + 1 + step + options.length) % options.length]!).find((option) => !option.disabled);
        if (!next) return;
        onValueChange(next.value);
        setAnnouncement(`${label}: ${next.label}`);
      },
    },
  ]);

  return (
    <>
      <DropdownMenu>
        <Tooltip>
          <TooltipTrigger
            render={
              <DropdownMenuTrigger
                disabled={disabled}
                render={<Button variant="ghost" size="xs" data-slot="prompt-input-select" aria-label={ariaLabel ?? `${label}: ${shown}`} className="text-muted-foreground" />}
              />
            }
          >
            {chosen?.icon ?? icon}
            <span className="truncate">{shown}</span>
            <IconChevronDown aria-hidden="true" className="size-3.5 opacity-60" />
          </TooltipTrigger>
          <TooltipContent>
            {label}
            {shortcut && <Kbd keys={shortcut.keys} className="ms-2" />}
          </TooltipContent>
        </Tooltip>
        <DropdownMenuContent side="top" align="start" className="w-72" finalFocus={() => returnFocusTo?.() ?? true}>
          <DropdownMenuGroup>
            {heading && <DropdownMenuLabel>{heading}</DropdownMenuLabel>}
            {note && <p className="px-2 pb-1.5 text-xs text-muted-foreground">{note}</p>}
            <DropdownMenuRadioGroup value={value} onValueChange={(next) => onValueChange(String(next))}>
              {options.map((option) => (
                <DropdownMenuRadioItem key={option.value} value={option.value} disabled={option.disabled} closeOnClick>
                  {option.icon}
                  <span className="flex min-w-0 flex-1 flex-col">
                    <span>{option.label}</span>
                    {option.description && <span className="text-xs text-muted-foreground">{option.description}</span>}
                    {option.disabled && option.detail && <span className="text-xs text-muted-foreground">{option.detail}</span>}
                  </span>
                  {option.busy ? <Spinner size="sm" aria-hidden="true" /> : !option.disabled && option.detail && <span className={cn("text-xs text-muted-foreground")}>{option.detail}</span>}
                </DropdownMenuRadioItem>
              ))}
            </DropdownMenuRadioGroup>
          </DropdownMenuGroup>
        </DropdownMenuContent>
      </DropdownMenu>
      <span role="status" aria-live="polite" className="sr-only">
        {announcement}
      </span>
    </>
  );
}
