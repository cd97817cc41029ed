import { cn } from "../ui/index.ts";

export interface BrandMarkProps {
  /** While waiting, the top shape floats. */
  readonly waiting?: boolean;
  readonly className?: string;
}

/** The brand mark in its display colours: a diamond over two chevrons. */
export function BrandMark({ waiting = false, className }: BrandMarkProps) {
  return (
    <svg
      data-brand-mark=""
      data-waiting={waiting ? "" : undefined}
      viewBox="0 0 48 48"
      width={28}
      height={28}
      aria-hidden="true"
      className={cn("shrink-0", className)}
    >
      <path data-brand-top="" d="M24 7 L44 17 L24 27 L4 17 Z" fill="#9ff690" />
      <path d="M4 24 L24 34 L44 24" fill="none" stroke="#5fd47a" strokeWidth={3.2} strokeLinejoin="round" />
      <path d="M4 31 L24 41 L44 31" fill="none" stroke="#2f9e6a" strokeWidth={3.2} strokeLinejoin="round" />
    </svg>
  );
}
