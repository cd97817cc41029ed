// The frame of every card that waits on the user: a tone, an icon, a hidden alert and focus on arrival.
import { useEffect, useRef, useSyncExternalStore, type ReactNode } from "react";

import { cn } from "../../ui/index.ts";
import { isTypingTarget } from "../../ui/hooks/use-keyboard-shortcuts.ts";
import type { ScrollerBridge } from "./scroller-bridge.ts";
import { useCardBridge } from "./card-bridge.tsx";

export type AttentionTone = "permission" | "plan" | "question" | "link";

const TONE_NAMES: Readonly<Record<AttentionTone, string>> = {
  permission: "Permission request",
  plan: "Plan review",
  question: "Question",
  link: "Sign-in required",
};

const TONE_CLASSES: Readonly<Record<AttentionTone, string>> = {
  permission: "border-warning/50 bg-warning/5",
  plan: "border-primary/40 bg-primary/5",
  question: "border-info/50 bg-info/5",
  link: "border-primary/40 bg-primary/5",
};

const TONE_ICONS: Readonly<Record<AttentionTone, string>> = { permission: "!", plan: "☰", question: "?", link: "↗" };

const noBridge = () => () => {};
const unsettled = () => false;

function useSettled(bridge: ScrollerBridge | null): boolean {
  return useSyncExternalStore(bridge?.subscribe ?? noBridge, bridge ? () => bridge.view().settled : unsettled, unsettled);
}

/**
 * Takes focus when it arrives after the list settled, unless the user is typing in a text field
 * elsewhere: their next keys would otherwise answer the card.
 */
export function shouldTakeFocus(card: HTMLElement, active: Element | null): boolean {
  if (active && card.contains(active)) return false;
  return !isTypingTarget(active);
}

export interface AttentionCardProps {
  readonly tone: AttentionTone;
  readonly title: ReactNode;
  readonly subtitle?: ReactNode;
  readonly actions?: ReactNode;
  readonly hint?: ReactNode;
  readonly children?: ReactNode;
  readonly className?: string;
  readonly label?: string;
  /** The title as the alert reads it, when the title is not text. */
  readonly spokenTitle?: string;
  readonly onKeyDown?: (event: React.KeyboardEvent<HTMLElement>) => void;
}

export function AttentionCard({ tone, title, subtitle, actions, hint, children, className, label, spokenTitle, onKeyDown }: AttentionCardProps) {
  const ref = useRef<HTMLElement>(null);
  const settled = useSettled(useCardBridge());
  const focused = useRef(false);
  useEffect(() => {
    const card = ref.current;
    if (!card || focused.current || !settled) return;
    focused.current = true;
    if (shouldTakeFocus(card, document.activeElement)) card.focus({ preventScroll: true });
  }, [settled]);
  const spoken = typeof title === "string" ? title : spokenTitle || TONE_NAMES[tone];
  return (
    <section
      ref={ref}
      tabIndex={-1}
      data-attention-card={tone}
      aria-label={label}
      onKeyDown={onKeyDown}
      className={cn("flex flex-col gap-2 rounded-[var(--chat-card-radius)] border px-3 py-2 outline-none focus-visible:ring-2 focus-visible:ring-focus-ring", TONE_CLASSES[tone], className)}
    >
      <span role="alert" className="sr-only">{`The agent is waiting for your decision: ${spoken}`}</span>
      <header className="flex items-start gap-2">
        <span aria-hidden className="mt-0.5 inline-flex size-5 shrink-0 items-center justify-center rounded-full border text-xs">
          {TONE_ICONS[tone]}
        </span>
        <div className="min-w-0 flex-1">
          <div className="font-medium">{title}</div>
          {subtitle ? <div className="text-muted-foreground text-[length:var(--chat-ui-size)]">{subtitle}</div> : null}
        </div>
      </header>
      {children}
      {actions || hint ? (
        <footer className="flex flex-col gap-1">
          {actions ? <div className="flex flex-wrap items-center gap-2">{actions}</div> : null}
          {hint ? <p className="text-muted-foreground text-[length:var(--chat-caption-size)]">{hint}</p> : null}
        </footer>
      ) : null}
    </section>
  );
}
