import { IconBrandAnthropic, IconBrandGoogleGemini, IconBrandOpenai, IconRobot, IconRoute, IconTerminal2 } from "@tabler/icons-react";
import type { ComponentProps, ComponentType } from "react";

import { harnessIconKind, type HarnessIconKind } from "./harness-labels.ts";

export type IconProps = ComponentProps<"svg"> & { size?: number | string };

/** A cube seen from a corner, drawn for the Cursor agent. */
export function CursorMark({ size = 16, ...props }: IconProps) {
  return (
    <svg viewBox="0 0 24 24" width={size} height={size} fill="none" stroke="currentColor" strokeWidth={1.8} strokeLinejoin="round" {...props}>
      <path d="M12 2.5 20.5 7.25v9.5L12 21.5l-8.5-4.75v-9.5z" />
      <path d="M3.5 7.25 12 12l8.5-4.75M12 12v9.5" />
    </svg>
  );
}

const ICONS: Record<HarnessIconKind, ComponentType<IconProps>> = {
  anthropic: IconBrandAnthropic as ComponentType<IconProps>,
  openai: IconBrandOpenai as ComponentType<IconProps>,
  terminal: IconTerminal2 as ComponentType<IconProps>,
  route: IconRoute as ComponentType<IconProps>,
  cursor: CursorMark,
  gemini: IconBrandGoogleGemini as ComponentType<IconProps>,
  robot: IconRobot as ComponentType<IconProps>,
};

export function HarnessIcon({ harness, className, size = 16 }: { harness: string | null | undefined; className?: string; size?: number }) {
  const kind = harnessIconKind(harness);
  const Icon = ICONS[kind];
  return <Icon aria-hidden="true" data-harness-icon={kind} className={className} size={size} />;
}
