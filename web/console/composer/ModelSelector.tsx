// The searchable model list: a pill trigger and a popover with a radio group of models.
import { IconCheck, IconSearch, IconX } from "@tabler/icons-react";
import { createContext, useContext, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";

import { Button, cn, Popover, PopoverContent, PopoverTrigger, type PopoverContentProps } from "../../ui/index.ts";
import { HarnessIcon } from "./HarnessIcon.tsx";
import { itemMatches, type ModelListItem } from "./model-options.ts";

export const ModelSelectorTexts = {
  placeholder: "Select model",
  search: "Search models",
  searchPlaceholder: "Search models…",
  clear: "Clear search",
  list: "Model",
  empty: "No models found.",
  outsideRoot: "ModelSelector sub-components must be used within ModelSelectorRoot",
} as const;

interface ModelSelectorContextValue {
  readonly models: readonly ModelListItem[];
  readonly value: string;
  readonly choose: (id: string) => void;
  readonly open: boolean;
  readonly setOpen: (open: boolean) => void;
  readonly query: string;
  readonly setQuery: (query: string) => void;
  readonly highlighted: string | null;
  readonly setHighlighted: (id: string | null) => void;
  readonly popupRef: React.RefObject<HTMLDivElement | null>;
}

const ModelSelectorContext = createContext<ModelSelectorContextValue | null>(null);

export function useModelSelector(): ModelSelectorContextValue {
  const context = useContext(ModelSelectorContext);
  if (!context) throw new Error(ModelSelectorTexts.outsideRoot);
  return context;
}

export interface ModelSelectorRootProps {
  readonly models: readonly ModelListItem[];
  readonly value?: string;
  readonly defaultValue?: string;
  readonly onValueChange?: (id: string) => void;
  readonly open?: boolean;
  readonly defaultOpen?: boolean;
  readonly onOpenChange?: (open: boolean) => void;
  readonly children: ReactNode;
}

export function ModelSelectorRoot({ models, value, defaultValue, onValueChange, open, defaultOpen = false, onOpenChange, children }: ModelSelectorRootProps) {
  const [ownValue, setOwnValue] = useState(defaultValue ?? models[0]?.id ?? "");
  const [ownOpen, setOwnOpen] = useState(defaultOpen);
  const [query, setQuery] = useState("");
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const popupRef = useRef<HTMLDivElement>(null);
  const currentValue = value ?? ownValue;
  const isOpen = open ?? ownOpen;

  const setOpen = (next: boolean) => {
    if (!next) {
      setQuery("");
      setHighlighted(null);
    }
    if (open === undefined) setOwnOpen(next);
    onOpenChange?.(next);
  };
  const choose = (id: string) => {
    if (value === undefined) setOwnValue(id);
    setOpen(false);
    onValueChange?.(id);
  };

  const context: ModelSelectorContextValue = { models, value: currentValue, choose, open: isOpen, setOpen, query, setQuery, highlighted, setHighlighted, popupRef };
  return (
    <ModelSelectorContext.Provider value={context}>
      <Popover
        open={isOpen}
        onOpenChange={(next, details) => {
          // Escape over a typed search clears it first.
          if (!next && details.reason === "escape-key" && query !== "") {
            details.cancel();
            setQuery("");
            return;
          }
          setOpen(next);
        }}
      >
        {children}
      </Popover>
    </ModelSelectorContext.Provider>
  );
}

export function ModelSelectorValue({ className }: { className?: string }) {
  const { models, value } = useModelSelector();
  const selected = models.find((model) => model.id === value);
  if (!selected) return <span data-slot="model-selector-value" className={cn("truncate", className)}>{ModelSelectorTexts.placeholder}</span>;
  return (
    <span data-slot="model-selector-value" className={cn("flex min-w-0 items-center gap-1.5", className)}>
      {selected.icon && <HarnessIcon harness={selected.icon} size={14} />}
      <span className="truncate">{selected.title ?? selected.name}</span>
      {selected.qualifier && <span className="text-muted-foreground">{selected.qualifier}</span>}
    </span>
  );
}

export function ModelSelectorTrigger({ className, disabled, children, ...props }: { className?: string; disabled?: boolean; children?: ReactNode; "aria-label"?: string }) {
  useModelSelector();
  return (
    <PopoverTrigger
      disabled={disabled}
      render={<Button variant="ghost" size="xs" shape="pill" data-slot="model-selector-trigger" className={cn("max-w-64 text-muted-foreground", className)} {...props} />}
    >
      {children ?? <ModelSelectorValue />}
    </PopoverTrigger>
  );
}

function enabledItems(root: HTMLElement | null): HTMLElement[] {
  return [...(root?.querySelectorAll<HTMLElement>("[data-slot=model-selector-item]:not([data-disabled]):not([hidden])") ?? [])];
}

export function ModelSelectorContent({ className, children, side = "top", align = "start", ...props }: Omit<PopoverContentProps, "initialFocus">) {
  const { popupRef } = useModelSelector();
  const initialFocus = () => {
    const root = popupRef.current;
    return (
      root?.querySelector<HTMLElement>("[data-slot=model-selector-search] input") ??
      root?.querySelector<HTMLElement>("[data-slot=model-selector-item][aria-checked=true]:not([data-disabled])") ??
      enabledItems(root)[0] ??
      true
    );
  };
  return (
    <PopoverContent side={side} align={align} className={cn("w-80 p-1", className)} initialFocus={initialFocus} data-slot="model-selector-content" {...props}>
      <div ref={popupRef} className="flex flex-col">
        {children}
      </div>
    </PopoverContent>
  );
}

export function ModelSelectorSearch() {
  const { query, setQuery, popupRef } = useModelSelector();
  const inputRef = useRef<HTMLInputElement>(null);
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Escape" && query !== "") {
      // Clears the search; the popover stays open.
      event.preventDefault();
      event.stopPropagation();
      setQuery("");
      return;
    }
    if (event.key !== "ArrowDown") return;
    event.preventDefault();
    enabledItems(popupRef.current)[0]?.focus();
  };
  return (
    <div data-slot="model-selector-search" className="flex items-center gap-2 border-b border-border px-2 pb-1">
      <IconSearch aria-hidden="true" className="size-4 text-muted-foreground" />
      <input
        ref={inputRef}
        type="text"
        role="searchbox"
        aria-label={ModelSelectorTexts.search}
        placeholder={ModelSelectorTexts.searchPlaceholder}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
        onKeyDown={onKeyDown}
        className="h-8 min-w-0 flex-1 bg-transparent text-sm outline-none placeholder:text-muted-foreground"
      />
      {query !== "" && (
        <Button
          variant="ghost"
          size="icon-xs"
          aria-label={ModelSelectorTexts.clear}
          onClick={() => {
            setQuery("");
            inputRef.current?.focus();
          }}
        >
          <IconX aria-hidden="true" />
        </Button>
      )}
    </div>
  );
}

export function ModelSelectorList({ children, className }: { children: ReactNode; className?: string }) {
  useModelSelector();
  const listRef = useRef<HTMLDivElement>(null);
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const items = enabledItems(listRef.current);
    if (items.length === 0) return;
    const at = items.indexOf(document.activeElement as HTMLElement);
    const targets: Record<string, number> = {
      ArrowDown: at < 0 ? 0 : (at + 1) % items.length,
      ArrowUp: at < 0 ? items.length - 1 : (at - 1 + items.length) % items.length,
      Home: 0,
      End: items.length - 1,
    };
    const target = targets[event.key];
    if (target === undefined) return;
    event.preventDefault();
    items[target]!.focus();
  };
  return (
    <div
      ref={listRef}
      role="radiogroup"
      aria-label={ModelSelectorTexts.list}
      data-slot="model-selector-list"
      onKeyDown={onKeyDown}
      className={cn("overflow-y-auto py-1", className)}
      style={{ maxHeight: "min(22rem, 45vh)" }}
    >
      {children}
    </div>
  );
}

export function ModelSelectorEmpty({ children = ModelSelectorTexts.empty }: { children?: ReactNode }) {
  const { models, query } = useModelSelector();
  if (models.some((model) => itemMatches(model, query))) return null;
  return (
    <div data-slot="model-selector-empty" className="px-2 py-6 text-center text-sm text-muted-foreground">
      {children}
    </div>
  );
}

export function ModelSelectorGroup({ heading, reason, items, children }: { heading?: ReactNode; reason?: string; items: readonly ModelListItem[]; children: ReactNode }) {
  const { query } = useModelSelector();
  if (!items.some((item) => itemMatches(item, query))) return null;
  return (
    <div role="group" aria-label={typeof heading === "string" && heading !== "" ? heading : undefined} data-slot="model-selector-group" className="py-0.5">
      {heading && <div className="flex items-center gap-1.5 px-2 pt-1.5 pb-0.5 text-xs font-medium text-muted-foreground">{heading}</div>}
      {reason && <div className="px-2 pb-1 text-xs text-muted-foreground/80">{reason}</div>}
      {children}
    </div>
  );
}

export function ModelSelectorItem({ item }: { item: ModelListItem }) {
  const { value, choose, query, setHighlighted } = useModelSelector();
  const checked = item.id === value;
  const pick = () => {
    if (!item.disabled) choose(item.id);
  };
  return (
    <div
      role="radio"
      aria-checked={checked}
      aria-disabled={item.disabled || undefined}
      aria-label={[item.title ?? item.name, item.qualifier].filter(Boolean).join(" ")}
      tabIndex={-1}
      hidden={!itemMatches(item, query)}
      data-slot="model-selector-item"
      data-value={item.id}
      data-disabled={item.disabled || undefined}
      onMouseEnter={() => setHighlighted(item.id)}
      onFocus={() => setHighlighted(item.id)}
      onClick={pick}
      onKeyDown={(event) => {
        if (event.key !== "Enter" && event.key !== " ") return;
        event.preventDefault();
        pick();
      }}
      className={cn(
        "flex cursor-default items-center gap-2 rounded-md px-2 py-1.5 text-sm outline-none select-none hover:bg-popup-highlight focus:bg-popup-highlight",
        item.disabled && "opacity-50 hover:bg-transparent",
      )}
    >
      {item.icon && <HarnessIcon harness={item.icon} size={14} className="shrink-0 text-muted-foreground" />}
      <span className="min-w-0 flex-1">
        <span className="flex items-center gap-1.5">
          <span className="truncate">{item.title ?? item.name}</span>
          {item.qualifier && <span className="text-xs text-muted-foreground">{item.qualifier}</span>}
        </span>
      </span>
      <IconCheck aria-hidden="true" className={cn("size-4 shrink-0", !checked && "invisible")} />
    </div>
  );
}

export function ModelSelectorFooter() {
  const { models, value, highlighted, query } = useModelSelector();
  const anyDescription = useMemo(() => models.some((model) => model.description), [models]);
  if (!anyDescription) return null;
  const shown = [highlighted, value].map((id) => models.find((model) => model.id === id)).find((model) => model && itemMatches(model, query));
  return (
    <div data-slot="model-selector-footer" className="line-clamp-2 min-h-8 border-t border-border px-2 pt-1.5 text-xs text-muted-foreground">
      {shown?.description ?? ""}
    </div>
  );
}
