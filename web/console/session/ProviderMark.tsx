// Provider and harness marks: simple glyphs of our own in each provider's colour, framed or,
// in lists, unframed and a little larger.
import { IconCloud, IconGhost2, IconPlug, IconRobot, IconRoute, IconTerminal2 } from "@tabler/icons-react";
import type { ComponentType } from "react";

import { cn } from "../../ui/index.ts";
import { CursorMark, type IconProps } from "../composer/HarnessIcon.tsx";
import { harnessMarkKind, markPixels, providerMarkKind, type HarnessMarkKind, type MarkSize } from "./provider-marks.ts";

function Glyph({ size = 16, children, ...props }: IconProps) {
  return (
    <svg viewBox="0 0 24 24" width={size} height={size} fill="none" {...props}>
      {children}
    </svg>
  );
}

/** Three crossed rounded loops. */
function OpenAiMark(props: IconProps) {
  return (
    <Glyph {...props}>
      <g stroke="currentColor" strokeWidth={1.9}>
        {[0, 60, 120].map((angle) => (
          <rect key={angle} x={8.25} y={2.75} width={7.5} height={18.5} rx={3.75} transform={`rotate(${angle} 12 12)`} />
        ))}
      </g>
    </Glyph>
  );
}

/** An eight-rayed spark. */
function AnthropicMark(props: IconProps) {
  return (
    <Glyph {...props}>
      <g stroke="#d97757" strokeWidth={2.6} strokeLinecap="round">
        {[0, 45, 90, 135].map((angle) => (
          <path key={angle} d="M12 3v18" transform={`rotate(${angle} 12 12)`} />
        ))}
      </g>
    </Glyph>
  );
}

/** A four-pointed star with curved sides. */
function GeminiMark(props: IconProps) {
  return (
    <Glyph {...props}>
      <path d="M12 2Q12.5 11.5 22 12Q12.5 12.5 12 22Q11.5 12.5 2 12Q11.5 11.5 12 2Z" fill="#3b82f6" />
    </Glyph>
  );
}

/** A smile that ends in an arrow, under a dark bar; drawn, not written, so rows keep their text. */
function AwsMark(props: IconProps) {
  return (
    <Glyph {...props}>
      <path d="M6 7.5h12" stroke="currentColor" strokeWidth={2.2} strokeLinecap="round" />
      <path d="M3.5 12.5q8.5 6.5 17 0M17.4 11.6l3.1.9-.8 3.1" stroke="#ff9900" strokeWidth={2.2} strokeLinecap="round" strokeLinejoin="round" />
    </Glyph>
  );
}

function tinted(Icon: ComponentType<IconProps>, colour: string): ComponentType<IconProps> {
  return function Tinted(props: IconProps) {
    return <Icon {...props} color={colour} />;
  };
}

const MARKS: Readonly<Record<HarnessMarkKind, ComponentType<IconProps>>> = {
  openai: OpenAiMark,
  anthropic: AnthropicMark,
  cursor: CursorMark,
  gemini: GeminiMark,
  aws: AwsMark,
  azure: tinted(IconCloud as ComponentType<IconProps>, "#0078d4"),
  kiro: tinted(IconGhost2 as ComponentType<IconProps>, "#7c3aed"),
  generic: IconPlug as ComponentType<IconProps>,
  route: IconRoute as ComponentType<IconProps>,
  terminal: IconTerminal2 as ComponentType<IconProps>,
  robot: IconRobot as ComponentType<IconProps>,
};

const FRAMES: Readonly<Record<MarkSize, string>> = { xs: "size-5 rounded-sm", sm: "size-6 rounded-md", md: "size-7 rounded-md", lg: "size-8 rounded-lg" };

export interface MarkProps {
  readonly size?: MarkSize;
  /** Unframed, for rows of a list. */
  readonly uniform?: boolean;
  readonly className?: string;
}

function Mark({ kind, size = "sm", uniform = false, className }: MarkProps & { kind: HarnessMarkKind }) {
  const Icon = MARKS[kind];
  return (
    <span
      aria-hidden="true"
      data-mark={kind}
      data-mark-size={size}
      className={cn(
        "text-foreground inline-flex shrink-0 items-center justify-center",
        uniform ? null : cn("bg-background border", FRAMES[size]),
        className,
      )}
    >
      <Icon size={markPixels(size, uniform)} />
    </span>
  );
}

export function ProviderMark({ provider, ...props }: MarkProps & { provider: string }) {
  return <Mark kind={providerMarkKind(provider)} {...props} />;
}

export function HarnessMark({ harness, ...props }: MarkProps & { harness: string | null | undefined }) {
  return <Mark kind={harnessMarkKind(harness)} {...props} />;
}
