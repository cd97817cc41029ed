import { useEffect, useRef, type RefObject } from "react";

import { keyboardPlatform, type KeyboardPlatform } from "../lib/hotkeys";

export interface KeySpec {
  /** The physical key code, such as "KeyK" or "Slash". */
  code: string;
  mod?: boolean;
  ctrl?: boolean;
  shift?: boolean;
  alt?: boolean;
  allowWhileTyping?: boolean;
}

export interface ShortcutEntry {
  spec: KeySpec;
  handler: (event: KeyboardEvent) => void;
  enabled?: boolean;
}

export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.matches("input, textarea, select")) return true;
  return target instanceof HTMLElement && target.isContentEditable;
}

export function specMatches(spec: KeySpec, event: KeyboardEvent, platform: KeyboardPlatform): boolean {
  if (event.defaultPrevented || event.repeat || event.code !== spec.code) return false;
  // Keys of a text composition (IME) belong to the composition.
  if (event.isComposing || event.keyCode === 229) return false;
  const modifiersMatch =
    platform === "mac"
      ? event.metaKey === Boolean(spec.mod) && event.ctrlKey === Boolean(spec.ctrl)
      : event.ctrlKey === Boolean(spec.ctrl || spec.mod) && !event.metaKey;
  if (!modifiersMatch || event.shiftKey !== Boolean(spec.shift) || event.altKey !== Boolean(spec.alt)) return false;
  return Boolean(spec.allowWhileTyping) || !isTypingTarget(event.target);
}

/**
 * One key-down listener on the window (or on `target`, whose keys then run before the page's
 * own handlers); the first matching entry in list order runs.
 */
export function useKeyboardShortcuts(
  entries: ShortcutEntry[],
  platform: KeyboardPlatform = keyboardPlatform(),
  target?: RefObject<EventTarget | null>,
): void {
  const latest = useRef(entries);
  latest.current = entries;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      for (const entry of latest.current) {
        if (entry.enabled === false || !specMatches(entry.spec, event, platform)) continue;
        event.preventDefault();
        entry.handler(event);
        return;
      }
    };
    const listened: EventTarget | null = target ? target.current : window;
    if (!listened) return undefined;
    listened.addEventListener("keydown", onKeyDown as EventListener);
    return () => listened.removeEventListener("keydown", onKeyDown as EventListener);
  }, [platform, target]);
}
