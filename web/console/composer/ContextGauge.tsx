// The context-window gauge beside the composer: a ring with the percent and a popover of figures.
import { useState } from "react";

import { Button, cn, Popover, PopoverContent, PopoverTrigger, Progress, Spinner, Tooltip, TooltipContent, TooltipTrigger } from "../../ui/index.ts";
import {
  clampPercent,
  compactNumber,
  contextNote,
  percentFull,
  rateLimitLine,
  tokensText,
  usagePercent,
  usageTone,
  validUsage,
  type UsageFiguresInput,
} from "./usage-meters.ts";

export interface ContextGaugeProps {
  readonly percent?: number;
  readonly usage?: UsageFiguresInput | null;
  readonly compacting?: boolean;
  /** The model's name for the footer. */
  readonly model?: string;
  /** The model's context-window label, when the usage has no size. */
  readonly windowLabel?: string;
  readonly compact?: boolean;
  readonly variant?: "chip" | "icon";
  /** For tests; the clock otherwise. */
  readonly now?: number;
}

export const ContextGaugeTexts = {
  compactingLabel: "Context window: compacting older turns",
  compactingChip: "Compacting…",
  compactingTooltip: "Compacting older turns",
  compactingStatus: "Compacting older turns to make room in the context window.",
  heading: "Context window",
  explainTokens: "When it fills up, the agent compacts older turns to make room and keeps going.",
  noTokens: "The agent reports how full the window is, not a token count.",
} as const;

export function contextGaugeLabel(percent: number, compacting: boolean): string {
  if (compacting) return ContextGaugeTexts.compactingLabel;
  const note = contextNote(percent);
  return `Context window: ${percentFull(percent)}${note ? `. ${note}.` : ""}`;
}

export function contextGaugeStatus(percent: number, compacting: boolean): string {
  if (compacting) return ContextGaugeTexts.compactingStatus;
  const note = contextNote(percent);
  return note ? `Context window ${percentFull(percent)}. ${note}.` : "";
}

function Ring({ percent, tone }: { percent: number; tone: string }) {
  const circumference = 2 * Math.PI * 9;
  return (
    <svg viewBox="0 0 24 24" className="size-3.5 -rotate-90" aria-hidden="true" data-slot="context-gauge-ring">
      <circle cx="12" cy="12" r="9" fill="none" strokeWidth="3" className="stroke-muted" />
      <circle
        cx="12"
        cy="12"
        r="9"
        fill="none"
        strokeWidth="3"
        strokeLinecap="round"
        strokeDasharray={circumference}
        strokeDashoffset={circumference * (1 - percent / 100)}
        className={cn(tone === "critical" ? "stroke-destructive" : tone === "warning" ? "stroke-warning" : "stroke-foreground/70")}
      />
    </svg>
  );
}

export function ContextGauge({ percent: given, usage, compacting = false, model, windowLabel, compact = false, variant = "chip", now }: ContextGaugeProps) {
  const [open, setOpen] = useState(false);
  const percent = clampPercent(given ?? usagePercent(usage) ?? 0);
  const tone = usageTone(percent);
  const destructive = tone === "critical" && !compacting;
  const status = contextGaugeStatus(percent, compacting);
  const chipText = compacting ? ContextGaugeTexts.compactingChip : compact ? `${percent}%` : percentFull(percent);
  const glyph = compacting ? <Spinner size="sm" aria-hidden="true" /> : <Ring percent={percent} tone={tone} />;
  const tokens = tokensText(usage);
  const limit = rateLimitLine(usage, now ?? Date.now());
  const size = validUsage(usage) ? `${compactNumber(usage.size)} window` : windowLabel ? `${windowLabel} window` : "";
  const footer = [model, size].filter(Boolean).join(" · ");

  const trigger = (
    <PopoverTrigger
      render={
        <Button
          variant={destructive ? "ghost-destructive" : "ghost"}
          size="xs"
          data-slot="context-gauge"
          data-state={compacting ? "compacting" : "available"}
          data-tone={tone}
          aria-label={contextGaugeLabel(percent, compacting)}
        />
      }
    >
      {glyph}
      <span aria-hidden="true">{variant === "icon" ? (compacting ? "" : `${percent}%`) : chipText}</span>
    </PopoverTrigger>
  );

  return (
    <>
      <Popover open={open} onOpenChange={setOpen}>
        {variant === "icon" ? (
          <Tooltip>
            <TooltipTrigger render={trigger} />
            <TooltipContent>{compacting ? ContextGaugeTexts.compactingTooltip : `Context window ${percentFull(percent)}`}</TooltipContent>
          </Tooltip>
        ) : (
          trigger
        )}
        <PopoverContent side="top" align="end" className="w-80" data-slot="context-gauge-popover">
          <div className="flex items-baseline justify-between text-sm font-semibold">
            <span>{ContextGaugeTexts.heading}</span>
            <span>{percentFull(percent)}</span>
          </div>
          <Progress value={percent} size="sm" variant={tone === "critical" ? "destructive" : tone === "warning" ? "warning" : "default"} className="my-2" aria-label={ContextGaugeTexts.heading} />
          <p className="text-xs text-muted-foreground">{tokens ? `${tokens}. ${ContextGaugeTexts.explainTokens}` : ContextGaugeTexts.noTokens}</p>
          {limit && (
            <p data-slot="context-gauge-rate-limit" data-tone={limit.tone} className={cn("mt-2 text-xs", limit.tone === "critical" ? "text-destructive" : limit.tone === "warning" ? "text-warning" : "text-muted-foreground")}>
              <span className="font-medium">{limit.label}</span> · {limit.text}
            </p>
          )}
          {footer && <div className="mt-3 border-t border-border pt-2 text-xs text-muted-foreground">{footer}</div>}
        </PopoverContent>
      </Popover>
      <span role="status" aria-live="polite" className="sr-only">
        {status}
      </span>
    </>
  );
}
