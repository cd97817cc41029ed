// An accessible tree: roving focus, keyboard navigation, type-ahead, selection and check boxes.
import { cva, type VariantProps } from "class-variance-authority";
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ComponentProps,
  type KeyboardEvent,
  type MouseEvent,
  type ReactNode,
} from "react";

import { cn } from "../../ui/lib/cn";
import { ChevronRightIcon } from "../../ui/components/icons";
import { checkStates, toggleCheck, typeAheadIndex, type CheckItem, type CheckState } from "./tree-model.ts";

export type TreeSelectionMode = "single" | "multiple" | "none";
export const TYPE_AHEAD_RESET_MS = 500;

interface Registered extends CheckItem {
  readonly label: string;
  readonly hasChildren: boolean;
}

interface TreeContextValue {
  readonly selectionMode: TreeSelectionMode;
  readonly checkboxes: boolean;
  readonly selected: ReadonlySet<string>;
  readonly expanded: ReadonlySet<string>;
  readonly checkStates: ReadonlyMap<string, CheckState>;
  readonly focusValue: string | null;
  readonly size: "default" | "sm";
  readonly variant: "default" | "lines" | "connectors";
  register(item: Registered): () => void;
  activate(value: string, event: MouseEvent): void;
  toggleExpanded(value: string): void;
  setExpandedTo(value: string, open: boolean): void;
  focusItem(value: string): void;
}

const TreeContext = createContext<TreeContextValue | null>(null);
const ParentContext = createContext<{ value: string | null; level: number; disabled: boolean }>({ value: null, level: 0, disabled: false });

function useTree(): TreeContextValue {
  const context = useContext(TreeContext);
  if (!context) throw new Error("<TreeItem> must be used within <Tree>.");
  return context;
}

function useControllable(value: readonly string[] | undefined, initial: readonly string[] | undefined, onChange?: (next: string[]) => void) {
  const [inner, setInner] = useState<readonly string[]>(initial ?? []);
  const current = value ?? inner;
  const currentRef = useRef(current);
  currentRef.current = current;
  const set = useCallback(
    (next: string[]) => {
      const before = currentRef.current;
      if (next.length === before.length && next.every((item, index) => item === before[index])) return;
      currentRef.current = next;
      if (value === undefined) setInner(next);
      onChange?.(next);
    },
    [value, onChange],
  );
  return [current, set] as const;
}

export const treeVariants = cva("flex flex-col outline-none", {
  variants: {
    variant: { default: "", lines: "[&_[role=group]]:border-l [&_[role=group]]:border-border", connectors: "[&_[role=group]]:border-l [&_[role=group]]:border-dashed [&_[role=group]]:border-border" },
    size: { default: "text-sm", sm: "text-xs" },
  },
  defaultVariants: { variant: "default", size: "default" },
});

export interface TreeProps extends Omit<ComponentProps<"ul">, "onSelect" | "dir" | "defaultChecked">, VariantProps<typeof treeVariants> {
  readonly selectionMode?: TreeSelectionMode;
  readonly selected?: readonly string[];
  readonly defaultSelected?: readonly string[];
  readonly onSelectedChange?: (selected: string[]) => void;
  readonly expanded?: readonly string[];
  readonly defaultExpanded?: readonly string[];
  readonly onExpandedChange?: (expanded: string[]) => void;
  readonly checkboxes?: boolean;
  readonly checked?: readonly string[];
  readonly defaultChecked?: readonly string[];
  readonly onCheckedChange?: (checked: string[]) => void;
  readonly disabled?: boolean;
  readonly dir?: "ltr" | "rtl";
}

/** The tree's items in document order, with whether they are visible (every ancestor open). */
function visibleItems(root: HTMLElement | null): HTMLElement[] {
  if (!root) return [];
  return [...root.querySelectorAll<HTMLElement>("[role=treeitem]")].filter((item) => !item.parentElement?.closest("[role=group][data-state=closed]"));
}

const valueOf = (element: Element | undefined | null) => element?.getAttribute("data-value") ?? null;

export function Tree({
  selectionMode = "single",
  selected: selectedProp,
  defaultSelected,
  onSelectedChange,
  expanded: expandedProp,
  defaultExpanded,
  onExpandedChange,
  checkboxes = false,
  checked: checkedProp,
  defaultChecked,
  onCheckedChange,
  disabled = false,
  dir,
  variant,
  size,
  className,
  children,
  onKeyDown,
  ...props
}: TreeProps) {
  const [selected, setSelected] = useControllable(selectedProp, defaultSelected, onSelectedChange);
  const [expanded, setExpanded] = useControllable(expandedProp, defaultExpanded, onExpandedChange);
  const [checked, setChecked] = useControllable(checkedProp, defaultChecked, onCheckedChange);
  const registry = useRef(new Map<string, Registered>());
  const [registryVersion, setRegistryVersion] = useState(0);
  const [focusedValue, setFocusedValue] = useState<string | null>(null);
  const anchor = useRef<string | null>(null);
  const typeAhead = useRef({ buffer: "", timer: undefined as ReturnType<typeof setTimeout> | undefined });
  const root = useRef<HTMLUListElement | null>(null);
  const [visibleVersion, setVisibleVersion] = useState(0);

  // Only check states are drawn from the registry; without check boxes it is read at event time.
  const register = useCallback(
    (item: Registered) => {
      registry.current.set(item.value, item);
      if (checkboxes) setRegistryVersion((version) => version + 1);
      return () => {
        if (registry.current.get(item.value) === item) registry.current.delete(item.value);
        if (checkboxes) setRegistryVersion((version) => version + 1);
      };
    },
    [checkboxes],
  );

  const items = useMemo(() => [...registry.current.values()], [registryVersion]);
  const states = useMemo(() => (checkboxes ? checkStates(items, new Set(checked)) : new Map<string, CheckState>()), [checkboxes, items, checked]);
  const selectedSet = useMemo(() => new Set(selected), [selected]);
  const expandedSet = useMemo(() => new Set(expanded), [expanded]);

  // The focusable item: the focused one while visible, else its nearest visible ancestor, else the
  // selected or checked one, else the first.
  const [focusValue, setFocusValue] = useState<string | null>(null);
  useLayoutEffect(() => {
    const known = registry.current;
    const shown = (value: string) => {
      const item = known.get(value);
      if (!item || item.disabled) return false;
      for (let parent = item.parent; parent !== null; parent = known.get(parent)?.parent ?? null) if (!expandedSet.has(parent)) return false;
      return true;
    };
    let candidate: string | null = focusedValue;
    while (candidate !== null && !shown(candidate)) candidate = known.get(candidate)?.parent ?? null;
    if (candidate === null) {
      const chosen = checkboxes ? [...states].filter(([, state]) => state === "checked").map(([value]) => value) : selected;
      candidate = chosen.find(shown) ?? valueOf(root.current?.querySelector("[role=treeitem]:not([aria-disabled=true])"));
    }
    setFocusValue(candidate);
    if (candidate !== focusedValue && focusedValue !== null) {
      // The focused item went away (its folder closed, or it was removed): the focus follows.
      setFocusedValue(candidate);
      const active = document.activeElement;
      if (candidate !== null && (active === null || active === document.body || root.current?.contains(active))) {
        root.current?.querySelector<HTMLElement>(`[role=treeitem][data-value="${CSS.escape(candidate)}"]`)?.focus();
      }
    }
  });

  const focusItem = useCallback((value: string) => {
    setFocusedValue(value);
    root.current?.querySelector<HTMLElement>(`[role=treeitem][data-value="${CSS.escape(value)}"]`)?.focus();
  }, []);

  const toggleExpanded = useCallback(
    (value: string) => setExpanded(expandedSet.has(value) ? expanded.filter((item) => item !== value) : [...expanded, value]),
    [expanded, expandedSet, setExpanded],
  );
  const setExpandedTo = useCallback(
    (value: string, open: boolean) => {
      if (open && !expandedSet.has(value)) setExpanded([...expanded, value]);
      if (!open && expandedSet.has(value)) setExpanded(expanded.filter((item) => item !== value));
    },
    [expanded, expandedSet, setExpanded],
  );

  const toggleChecked = (value: string) => setChecked(toggleCheck(items, new Set(checked), value));

  const enabledVisible = () => visibleItems(root.current).filter((item) => item.getAttribute("aria-disabled") !== "true");

  const selectRange = (to: string) => {
    const visible = enabledVisible().map(valueOf) as string[];
    const from = anchor.current ?? to;
    const start = visible.indexOf(from);
    const end = visible.indexOf(to);
    if (start === -1 || end === -1) return setSelected([to]);
    setSelected(visible.slice(Math.min(start, end), Math.max(start, end) + 1));
  };
  const selectOnly = (value: string) => {
    anchor.current = value;
    setSelected([value]);
  };
  const toggleSelected = (value: string) => {
    anchor.current = value;
    setSelected(selectedSet.has(value) ? selected.filter((item) => item !== value) : [...selected, value]);
  };

  const activate = (value: string, event: MouseEvent) => {
    setFocusedValue(value);
    const item = registry.current.get(value);
    if (checkboxes) return toggleChecked(value);
    if (selectionMode === "multiple" && event.shiftKey) return selectRange(value);
    if (selectionMode === "multiple" && (event.metaKey || event.ctrlKey)) return toggleSelected(value);
    if (selectionMode !== "none") selectOnly(value);
    if (item?.hasChildren) toggleExpanded(value);
  };

  const handleKeyDown = (event: KeyboardEvent<HTMLUListElement>) => {
    onKeyDown?.(event);
    if (event.defaultPrevented) return;
    const current = valueOf((event.target as HTMLElement).closest("[role=treeitem]"));
    if (current === null) return;
    const item = registry.current.get(current);
    const visible = enabledVisible();
    const values = visible.map(valueOf) as string[];
    const index = values.indexOf(current);
    const open = expandedSet.has(current);
    const rtl = (dir ?? getComputedStyle(root.current ?? document.body).direction) === "rtl";
    const forward = rtl ? "ArrowLeft" : "ArrowRight";
    const backward = rtl ? "ArrowRight" : "ArrowLeft";
    const move = (to: string | undefined) => {
      if (to === undefined) return;
      focusItem(to);
      if (selectionMode === "multiple" && event.shiftKey) selectRange(to);
    };
    const handled = () => {
      event.preventDefault();
      event.stopPropagation();
    };
    const modified = event.metaKey || event.ctrlKey || event.altKey;

    if (event.key === "ArrowDown") {
      handled();
      return move(values[index + 1]);
    }
    if (event.key === "ArrowUp") {
      handled();
      return move(values[index - 1]);
    }
    if (event.key === "Home") {
      handled();
      return move(values[0]);
    }
    if (event.key === "End") {
      handled();
      return move(values[values.length - 1]);
    }
    if (event.key === forward) {
      handled();
      if (!item?.hasChildren) return;
      if (!open) return setExpandedTo(current, true);
      return focusItem(values[index + 1] as string);
    }
    if (event.key === backward) {
      handled();
      if (item?.hasChildren && open) return setExpandedTo(current, false);
      if (item?.parent) focusItem(item.parent);
      return;
    }
    if (event.key === "Enter") {
      if ((event.target as HTMLElement).closest("a")) return;
      handled();
      if (checkboxes) return toggleChecked(current);
      if (selectionMode !== "none") selectOnly(current);
      if (item?.hasChildren) toggleExpanded(current);
      return;
    }
    if (event.key === " ") {
      handled();
      if (checkboxes) return toggleChecked(current);
      if (selectionMode === "multiple") return event.shiftKey ? selectRange(current) : toggleSelected(current);
      if (selectionMode === "single") return selectOnly(current);
      if (item?.hasChildren) toggleExpanded(current);
      return;
    }
    if (event.key === "*") {
      handled();
      const siblings = [...registry.current.values()].filter((other) => other.parent === (item?.parent ?? null) && other.hasChildren);
      setExpanded([...new Set([...expanded, ...siblings.map((other) => other.value)])]);
      return;
    }
    if ((event.key === "a" || event.key === "A") && (event.metaKey || event.ctrlKey) && selectionMode === "multiple") {
      handled();
      setSelected(values);
      return;
    }
    if (event.key.length === 1 && !modified && event.key.trim() !== "") {
      handled();
      const state = typeAhead.current;
      state.buffer += event.key;
      clearTimeout(state.timer);
      state.timer = setTimeout(() => {
        state.buffer = "";
      }, TYPE_AHEAD_RESET_MS);
      const labels = visible.map((element) => element.getAttribute("data-label") ?? "");
      const target = typeAheadIndex(labels, index, state.buffer);
      if (target !== -1) focusItem(values[target] as string);
    }
  };

  useEffect(() => () => clearTimeout(typeAhead.current.timer), []);

  const context: TreeContextValue = {
    selectionMode,
    checkboxes,
    selected: selectedSet,
    expanded: expandedSet,
    checkStates: states,
    focusValue,
    size: size ?? "default",
    variant: variant ?? "default",
    register,
    activate,
    toggleExpanded,
    setExpandedTo,
    focusItem,
  };
  void visibleVersion;

  return (
    <TreeContext.Provider value={context}>
      <ParentContext.Provider value={{ value: null, level: 0, disabled }}>
        <ul
          ref={root}
          role="tree"
          data-slot="tree"
          dir={dir}
          aria-multiselectable={selectionMode === "multiple" && !checkboxes ? true : undefined}
          className={cn(treeVariants({ variant, size }), className)}
          onKeyDown={handleKeyDown}
          onTransitionEnd={() => setVisibleVersion((version) => version + 1)}
          {...props}
        >
          {children}
        </ul>
      </ParentContext.Provider>
    </TreeContext.Provider>
  );
}

export interface TreeItemProps extends Omit<ComponentProps<"li">, "value"> {
  readonly value: string;
  readonly label: ReactNode;
  /** The text type-ahead matches; defaults to the label when it is text. */
  readonly textValue?: string;
  readonly disabled?: boolean;
  /** Marks shown after the label (status, counts). */
  readonly trailing?: ReactNode;
}

export function TreeItem({ value, label, textValue, disabled = false, trailing, children, className, ...props }: TreeItemProps) {
  const tree = useTree();
  const parent = useContext(ParentContext);
  const hasChildren = children !== undefined && children !== null && children !== false;
  const itemDisabled = disabled || parent.disabled;
  const text = textValue ?? (typeof label === "string" ? label : value);
  const { register } = tree;
  useLayoutEffect(
    () => register({ value, parent: parent.value, disabled: itemDisabled, label: text, hasChildren }),
    [register, value, parent.value, itemDisabled, text, hasChildren],
  );
  const open = hasChildren && tree.expanded.has(value);
  const check = tree.checkStates.get(value) ?? "unchecked";
  const level = parent.level + 1;
  const groupId = `tree-group-${useStableId()}`;
  return (
    <li
      role="treeitem"
      data-slot="tree-item"
      data-value={value}
      data-label={text}
      aria-level={level}
      aria-expanded={hasChildren ? open : undefined}
      aria-selected={tree.selectionMode !== "none" && !tree.checkboxes ? tree.selected.has(value) : undefined}
      aria-checked={tree.checkboxes ? (check === "mixed" ? "mixed" : check === "checked") : undefined}
      aria-disabled={itemDisabled || undefined}
      aria-owns={hasChildren ? groupId : undefined}
      tabIndex={tree.focusValue === value ? 0 : -1}
      className={cn("group/tree-item outline-none", className)}
      onFocus={(event) => {
        if (event.target === event.currentTarget) tree.focusItem(value);
      }}
      {...props}
    >
      <TreeItemLabel
        level={level}
        hasChildren={hasChildren}
        open={open}
        disabled={itemDisabled}
        check={tree.checkboxes ? check : undefined}
        onClick={(event) => {
          if (itemDisabled) return;
          tree.activate(value, event);
        }}
        onChevronClick={(event) => {
          event.stopPropagation();
          if (!itemDisabled) tree.toggleExpanded(value);
        }}
      >
        {label}
        {trailing}
      </TreeItemLabel>
      {hasChildren ? (
        <ParentContext.Provider value={{ value, level, disabled: itemDisabled }}>
          <TreeGroup id={groupId} open={open} onReveal={() => tree.setExpandedTo(value, true)}>
            {children}
          </TreeGroup>
        </ParentContext.Provider>
      ) : null}
    </li>
  );
}

let nextId = 0;
function useStableId(): number {
  const id = useRef(0);
  if (id.current === 0) id.current = ++nextId;
  return id.current;
}

export interface TreeItemLabelProps extends Omit<ComponentProps<"div">, "onClick"> {
  readonly level: number;
  readonly hasChildren: boolean;
  readonly open: boolean;
  readonly disabled: boolean;
  readonly check?: CheckState;
  readonly onClick: (event: MouseEvent) => void;
  readonly onChevronClick: (event: MouseEvent) => void;
}

export function TreeItemLabel({ level, hasChildren, open, disabled, check, onClick, onChevronClick, children, className, ...props }: TreeItemLabelProps) {
  return (
    <div
      data-slot="tree-item-label"
      className={cn(
        "flex min-h-7 cursor-default items-center gap-1 rounded-sm pr-2 select-none hover:bg-accent/60",
        "group-aria-selected/tree-item:bg-accent group-focus-visible/tree-item:ring-2 group-focus-visible/tree-item:ring-focus-ring",
        disabled && "opacity-50",
        className,
      )}
      style={{ paddingInlineStart: `${(level - 1) * 0.75 + 0.25}rem` }}
      onClick={onClick}
      {...props}
    >
      {hasChildren ? (
        <span data-slot="tree-chevron" aria-hidden="true" className="inline-flex size-4 shrink-0 items-center justify-center" onClick={onChevronClick}>
          <ChevronRightIcon className={cn("size-3.5 transition-transform rtl:rotate-180", open && "rotate-90 rtl:rotate-90")} />
        </span>
      ) : (
        <span aria-hidden="true" className="inline-block size-4 shrink-0" />
      )}
      {check !== undefined ? (
        <span
          data-slot="tree-check"
          aria-hidden="true"
          data-state={check}
          className="inline-flex size-3.5 shrink-0 items-center justify-center rounded-[3px] border border-input text-[10px] data-[state=checked]:bg-primary data-[state=checked]:text-primary-foreground data-[state=mixed]:bg-primary data-[state=mixed]:text-primary-foreground"
        >
          {check === "checked" ? "✓" : check === "mixed" ? "–" : ""}
        </span>
      ) : null}
      {children}
    </div>
  );
}

export interface TreeGroupProps extends ComponentProps<"ul"> {
  readonly open: boolean;
  /** Find-in-page found text inside the closed group. */
  readonly onReveal?: () => void;
}

/** Children of an item; a closed group stays mounted and hidden until found. */
export function TreeGroup({ open, onReveal, className, ...props }: TreeGroupProps) {
  const ref = useRef<HTMLUListElement | null>(null);
  useEffect(() => {
    const element = ref.current;
    if (!element || !onReveal) return;
    element.addEventListener("beforematch", onReveal);
    return () => element.removeEventListener("beforematch", onReveal);
  }, [onReveal]);
  useLayoutEffect(() => {
    // React writes `hidden` as a plain boolean; find-in-page needs the "until-found" value.
    if (open) ref.current?.removeAttribute("hidden");
    else ref.current?.setAttribute("hidden", "until-found");
  }, [open]);
  return (
    <ul
      ref={ref}
      role="group"
      data-slot="tree-group"
      data-state={open ? "open" : "closed"}
      className={cn("ms-3 flex flex-col", className)}
      {...props}
    />
  );
}
