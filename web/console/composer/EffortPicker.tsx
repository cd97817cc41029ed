// The effort slider, its popover content and the composer's effort chip.
import { IconInfoCircle } from "@tabler/icons-react";
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";

import { Button, cn, Popover, PopoverContent, PopoverTrigger, Tooltip, TooltipContent, TooltipTrigger } from "../../ui/index.ts";
import { EffortGlow } from "./EffortGlow.tsx";
import {
  EFFORT_DESCRIPTION,
  clampIndex,
  distinctLevels,
  indexAfterKey,
  indexAtPointer,
  indexFraction,
  type EffortLevelChoice,
} from "./effort-slider-model.ts";
import { useReducedMotion } from "./use-reduced-motion.ts";

const PULSE_MS = 240;
const ROLL_OUT_MS = 220;
const ROLL_IN_MS = 360;
const ROLL_STAGGER_MS = 18;

function isRtl(element: HTMLElement | null): boolean {
  return element ? getComputedStyle(element).direction === "rtl" : false;
}

/** A tick per level change on vibrating coarse-pointer devices; a longer pattern at the top. */
function vibrateFor(index: number, count: number): void {
  if (typeof navigator === "undefined" || typeof navigator.vibrate !== "function") return;
  if (typeof window.matchMedia !== "function" || !window.matchMedia("(pointer: coarse)").matches) return;
  if (count > 1 && index === count - 1) navigator.vibrate([18, 40, 28]);
  else navigator.vibrate(Math.round(6 + 10 * indexFraction(index, count)));
}

export interface EffortSliderProps {
  readonly levels: readonly EffortLevelChoice[];
  readonly index: number;
  readonly recommended?: string;
  readonly onIndexChange: (index: number) => void;
  readonly onRelease?: () => void;
  readonly onCancel?: () => void;
  readonly label?: string;
  readonly disabled?: boolean;
  readonly className?: string;
}

export function EffortSlider({ levels, index, recommended, onIndexChange, onRelease, onCancel, label = "Effort", disabled, className }: EffortSliderProps) {
  const trackRef = useRef<HTMLDivElement>(null);
  const dragging = useRef(false);
  const count = levels.length;
  const current = clampIndex(index, count);
  const fraction = indexFraction(current, count);
  const [pulse, setPulse] = useState<number | null>(null);
  const previous = useRef(current);

  useEffect(() => {
    if (previous.current === current) return;
    previous.current = current;
    setPulse(current);
    vibrateFor(current, count);
    const timer = setTimeout(() => setPulse(null), PULSE_MS);
    return () => clearTimeout(timer);
  }, [current, count]);

  const pick = (next: number) => {
    if (next !== current) onIndexChange(next);
  };
  const pickAt = (clientX: number) => {
    const track = trackRef.current;
    if (!track) return;
    const box = track.getBoundingClientRect();
    pick(indexAtPointer(clientX, { left: box.left, width: box.width }, count, isRtl(track)));
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (disabled || !event.isPrimary || event.button !== 0) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    dragging.current = true;
    event.currentTarget.focus();
    pickAt(event.clientX);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (dragging.current) pickAt(event.clientX);
  };
  const endDrag = (event: PointerEvent<HTMLDivElement>, report: (() => void) | undefined) => {
    if (!dragging.current) return;
    dragging.current = false;
    event.currentTarget.releasePointerCapture?.(event.pointerId);
    report?.();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (disabled) return;
    const next = indexAfterKey(event.key, current, count, isRtl(trackRef.current));
    if (next === undefined) return;
    event.preventDefault();
    pick(next);
  };

  const recommendedIndex = recommended === undefined ? -1 : levels.findIndex((level) => level.value === recommended);
  const position = (at: number) => `calc(0.125rem + ${indexFraction(at, count)} * (100% - 2rem))`;
  const atTop = count > 1 && current === count - 1;

  return (
    <div data-slot="effort-slider" className={cn("relative w-full select-none", className)}>
      <div
        ref={trackRef}
        role="slider"
        tabIndex={disabled ? -1 : 0}
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={Math.max(0, count - 1)}
        aria-valuenow={current}
        aria-valuetext={levels[current]?.label ?? ""}
        aria-disabled={disabled || undefined}
        data-dragging={dragging.current || undefined}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={(event) => endDrag(event, onRelease)}
        onPointerCancel={(event) => endDrag(event, onCancel)}
        onKeyDown={onKeyDown}
        onKeyUp={() => onRelease?.()}
        onBlur={() => onRelease?.()}
        className="relative h-8 w-full touch-none rounded-full bg-muted outline-none focus-visible:ring-[3px] focus-visible:ring-focus-ring"
      >
        <div data-slot="effort-slider-fill" className="absolute inset-y-0 start-0 overflow-hidden rounded-full" style={{ width: `calc(${fraction} * (100% - 2rem) + 2rem)` }}>
          <EffortGlow level={fraction} />
        </div>
        {!atTop &&
          levels.map((level, at) => (
            <span
              key={level.value}
              data-slot="effort-slider-dot"
              data-pulse={pulse === at || undefined}
              aria-hidden="true"
              className={cn(
                "absolute top-1/2 size-1.5 -translate-y-1/2 rounded-full bg-foreground/40 transition-transform duration-200",
                pulse === at && "scale-[1.8] bg-foreground",
              )}
              style={{ insetInlineStart: `calc(${position(at)} + 0.75rem - 0.1875rem)` }}
            />
          ))}
        <span
          data-slot="effort-slider-thumb"
          aria-hidden="true"
          className="absolute top-1/2 size-7 -translate-y-1/2 rounded-full border border-border bg-background shadow-sm transition-[inset-inline-start] duration-150"
          style={{ insetInlineStart: position(current) }}
        />
      </div>
      {recommendedIndex >= 0 && (
        <div
          data-slot="effort-slider-recommended"
          className={cn(
            "absolute mt-1 text-[0.6875rem] text-muted-foreground",
            recommendedIndex === 0 ? "start-0" : recommendedIndex === count - 1 ? "end-0" : "-translate-x-1/2 rtl:translate-x-1/2",
          )}
          style={recommendedIndex === 0 || recommendedIndex === count - 1 ? undefined : { insetInlineStart: `calc(${position(recommendedIndex)} + 0.875rem)` }}
        >
          Recommended
        </div>
      )}
    </div>
  );
}

/** The level's label, rolling in from the direction of the change. */
function RollingLabel({ text, direction, highlight }: { text: string; direction: 1 | -1; highlight: boolean }) {
  const reduced = useReducedMotion();
  const ref = useRef<HTMLSpanElement>(null);
  const [leaving, setLeaving] = useState<{ text: string; direction: 1 | -1 } | null>(null);
  const shown = useRef(text);

  useLayoutEffect(() => {
    if (shown.current === text) return;
    const old = shown.current;
    shown.current = text;
    if (reduced) return;
    setLeaving({ text: old, direction });
    const timer = setTimeout(() => setLeaving(null), ROLL_OUT_MS);
    const characters = ref.current?.querySelectorAll<HTMLElement>("[data-char]") ?? [];
    characters.forEach((character, at) =>
      character.animate?.([{ transform: `translateY(${direction * -100}%)`, opacity: 0 }, { transform: "none", opacity: 1 }], {
        duration: ROLL_IN_MS,
        delay: at * ROLL_STAGGER_MS,
        easing: "cubic-bezier(0.22, 1, 0.36, 1)",
        fill: "backwards",
      }),
    );
    return () => clearTimeout(timer);
  }, [text, direction, reduced]);

  return (
    <span data-slot="effort-level-label" className={cn("relative inline-flex overflow-hidden font-medium", highlight && "text-primary")}>
      <span ref={ref} aria-live="polite">
        {[...text].map((character, at) => (
          <span key={`${text}-${at}`} data-char="" className="inline-block whitespace-pre">
            {character}
          </span>
        ))}
      </span>
      {leaving && (
        <span
          aria-hidden="true"
          className="absolute inset-0 whitespace-pre"
          ref={(element) => {
            element?.animate?.([{ transform: "none", opacity: 1 }, { transform: `translateY(${leaving.direction * 100}%)`, opacity: 0 }], {
              duration: ROLL_OUT_MS,
              fill: "forwards",
            });
          }}
        >
          {leaving.text}
        </span>
      )}
    </span>
  );
}

export interface EffortPopoverProps {
  readonly levels: readonly EffortLevelChoice[];
  readonly value: string;
  /** Answering false refuses the level. */
  readonly onValueChange: (value: string) => boolean | void;
  readonly commit?: "change" | "release";
  readonly recommended?: string;
  readonly description?: string;
}

/** The index shown: a held pick while the slider is dragged, else the value's. */
export function useEffortPick({ levels, value, onValueChange, commit = "change" }: EffortPopoverProps) {
  const distinct = distinctLevels(levels);
  const valueIndex = Math.max(0, distinct.findIndex((level) => level.value === value));
  const [held, setHeld] = useState<number | null>(null);
  const index = held ?? valueIndex;
  const report = (at: number) => distinct[at] && onValueChange(distinct[at].value);
  return {
    levels: distinct,
    index,
    onIndexChange: (at: number) => {
      if (commit === "change") report(at);
      else setHeld(at);
    },
    // A refused level is dropped as a cancelled one is.
    onRelease: () => {
      if (held === null) return;
      setHeld(null);
      if (held !== valueIndex) report(held);
    },
    onCancel: () => setHeld(null),
  };
}

export function EffortPopoverContent(props: EffortPopoverProps) {
  const { recommended, description = EFFORT_DESCRIPTION } = props;
  const pick = useEffortPick(props);
  const previous = useRef(pick.index);
  const direction: 1 | -1 = pick.index >= previous.current ? 1 : -1;
  useEffect(() => {
    previous.current = pick.index;
  }, [pick.index]);
  const count = pick.levels.length;
  const label = pick.levels[pick.index]?.label ?? "";
  return (
    <div data-slot="effort-popover" className="flex flex-col gap-3">
      <div className="flex items-center gap-2 text-sm">
        <span className="text-muted-foreground">Effort</span>
        <RollingLabel text={label} direction={direction} highlight={count > 1 && pick.index === count - 1} />
        <Tooltip>
          <TooltipTrigger render={<Button variant="ghost" size="icon-xs" aria-label="About effort" className="ms-auto" />}>
            <IconInfoCircle aria-hidden="true" />
          </TooltipTrigger>
          <TooltipContent className="max-w-64">{description}</TooltipContent>
        </Tooltip>
      </div>
      {count >= 2 && (
        <div className="flex flex-col gap-1 pb-4">
          <EffortSlider levels={pick.levels} index={pick.index} recommended={recommended} onIndexChange={pick.onIndexChange} onRelease={pick.onRelease} onCancel={pick.onCancel} />
          <div className="mt-5 flex justify-between text-[0.6875rem] text-muted-foreground">
            <span>Faster</span>
            <span>Smarter</span>
          </div>
        </div>
      )}
    </div>
  );
}

export interface PromptInputEffortProps extends EffortPopoverProps {
  readonly disabled?: boolean;
  /** Where the focus goes when the popover closes: the message box. */
  readonly returnFocusTo?: () => HTMLElement | null;
  readonly className?: string;
}

export function PromptInputEffort({ disabled, returnFocusTo, className, ...popover }: PromptInputEffortProps) {
  const [open, setOpen] = useState(false);
  const levels = distinctLevels(popover.levels);
  const label = levels.find((level) => level.value === popover.value)?.label ?? levels[0]?.label ?? "";
  const longest = levels.reduce((widest, level) => (level.label.length > widest.length ? level.label : widest), "");
  const popupRef = useRef<HTMLDivElement>(null);
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger
        disabled={disabled}
        render={<Button variant="ghost" size="xs" data-slot="prompt-input-effort" aria-label={`Effort: ${label}`} className={cn("text-muted-foreground", className)} />}
      >
        <span aria-hidden="true">Effort</span>
        <span className="grid" aria-hidden="true">
          <span className="col-start-1 row-start-1 invisible">{longest}</span>
          <span className="col-start-1 row-start-1 text-start text-foreground">{label}</span>
        </span>
      </PopoverTrigger>
      <PopoverContent side="top" align="start" className="w-72"
        initialFocus={() => popupRef.current?.querySelector<HTMLElement>("[role=slider]") ?? true}
        finalFocus={() => returnFocusTo?.() ?? true}
      >
        <div ref={popupRef}>
          <EffortPopoverContent {...popover} />
        </div>
      </PopoverContent>
    </Popover>
  );
}
