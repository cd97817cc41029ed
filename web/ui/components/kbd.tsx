import { cva, type VariantProps } from "class-variance-authority";
import { Fragment, useEffect, useMemo, useState, type ComponentProps } from "react";

import { cn } from "../lib/cn";
import { keyCaps, keyboardPlatform, parseChord, parseShortcut, type Chord, type KeyboardPlatform } from "../lib/hotkeys";

export const kbdVariants = cva(
  "inline-flex h-5 min-w-5 items-center justify-center gap-0.5 rounded-sm px-1 font-sans text-xs font-medium text-muted-foreground select-none transition-[transform,background-color] duration-100 data-[pressed=true]:translate-y-px data-[pressed=true]:bg-accent",
  {
    variants: {
      variant: {
        keycap: "border border-border bg-muted shadow-[0_1px_0_var(--border)]",
        flat: "bg-muted",
      },
      size: { sm: "h-4 min-w-4 text-[0.625rem]", default: "", lg: "h-6 min-w-6 text-sm" },
    },
    defaultVariants: { variant: "keycap", size: "default" },
  },
);

type KbdVariants = VariantProps<typeof kbdVariants>;

function useHeld(chord: Chord | undefined, listen: boolean): boolean {
  const [held, setHeld] = useState(false);
  useEffect(() => {
    if (!listen || !chord) return;
    const update = (event: KeyboardEvent) => {
      const down = event.type === "keydown";
      const keyHeld = down && event.key.toLowerCase() === chord.key;
      setHeld(
        keyHeld &&
          event.metaKey === chord.meta &&
          event.ctrlKey === chord.ctrl &&
          event.altKey === chord.alt &&
          event.shiftKey === chord.shift,
      );
    };
    const release = () => setHeld(false);
    window.addEventListener("keydown", update);
    window.addEventListener("keyup", update);
    window.addEventListener("blur", release);
    return () => {
      window.removeEventListener("keydown", update);
      window.removeEventListener("keyup", update);
      window.removeEventListener("blur", release);
    };
  }, [chord, listen]);
  return held;
}

export interface KbdProps extends ComponentProps<"kbd">, KbdVariants {
  /** One chord in the hotkey grammar, such as "mod+k". */
  keys?: string;
  listen?: boolean;
  platform?: KeyboardPlatform;
}

export function Kbd({ className, variant, size, keys, listen = false, platform = keyboardPlatform(), children, ...props }: KbdProps) {
  const chord = useMemo(() => (keys ? parseChord(keys, platform) : undefined), [keys, platform]);
  const pressed = useHeld(chord, listen);
  const caps = chord ? keyCaps(chord, platform) : [];
  const shown = caps.map((cap) => cap.label).join(platform === "mac" ? "" : "+");
  const spoken = caps.map((cap) => cap.spoken).join(" ");
  return (
    <kbd
      data-slot="kbd"
      data-variant={variant ?? "keycap"}
      data-size={size ?? "default"}
      data-pressed={listen ? pressed : undefined}
      className={cn(kbdVariants({ variant, size }), className)}
      {...props}
    >
      {chord ? (
        <>
          <span aria-hidden="true">{shown}</span>
          <span className="sr-only">{spoken}</span>
        </>
      ) : (
        children
      )}
    </kbd>
  );
}

export function KbdSeparator({ className, children = "then", ...props }: ComponentProps<"span">) {
  return (
    <span data-slot="kbd-separator" className={cn("px-0.5 text-xs text-muted-foreground", className)} {...props}>
      {children}
    </span>
  );
}

export interface KbdGroupProps extends ComponentProps<"span">, KbdVariants {
  /** A shortcut in the hotkey grammar; each key of each chord gets its own cap. */
  shortcut?: string;
  platform?: KeyboardPlatform;
}

export function KbdGroup({ className, shortcut, platform = keyboardPlatform(), variant, size, children, ...props }: KbdGroupProps) {
  const chords = shortcut ? parseShortcut(shortcut, platform) : [];
  return (
    <span data-slot="kbd-group" className={cn("inline-flex items-center gap-1", className)} {...props}>
      {shortcut
        ? chords.map((chord, index) => (
            <Fragment key={index}>
              {index > 0 && <KbdSeparator />}
              {keyCaps(chord, platform).map((cap) => (
                <kbd
                  key={cap.name}
                  data-slot="kbd"
                  data-variant={variant ?? "keycap"}
                  data-size={size ?? "default"}
                  className={kbdVariants({ variant, size })}
                >
                  <span aria-hidden="true">{cap.label}</span>
                  <span className="sr-only">{cap.spoken}</span>
                </kbd>
              ))}
            </Fragment>
          ))
        : children}
    </span>
  );
}
