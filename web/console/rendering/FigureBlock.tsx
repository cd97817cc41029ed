// What the fenced renderers share: the plain code while the fence is open or the input is
// rejected, a "Preparing …" shimmer over it while the renderer works, the figure on success and
// the code again when rendering fails or draws nothing. Stale results are dropped.
import { useEffect, useState, type ReactNode } from "react";

import { DiagramFrame } from "./DiagramFrame.tsx";
import { MarkdownCode } from "./MarkdownCode.tsx";
import { drawsSomething, loadPurifier, sanitizeSvg, type FigureKind } from "./svg-sanitizer.ts";

export interface FigureBlockProps {
  readonly code: string;
  readonly language: string;
  readonly isIncomplete: boolean;
  readonly kind: FigureKind;
  /** The input's identity: a render is current while it stays the same. */
  readonly inputKey: string | null;
  /** Draws the SVG; null when nothing was started. */
  readonly render: (() => Promise<string>) | null;
  readonly elementId?: string;
  readonly actions?: ReactNode;
}

type FigureState = { readonly key: string; readonly svg: string | null; readonly failed: boolean };

export function FigureBlock({ code, language, isIncomplete, kind, inputKey, render, elementId, actions }: FigureBlockProps) {
  const [state, setState] = useState<FigureState | null>(null);
  useEffect(() => {
    if (isIncomplete || !inputKey || !render) return;
    let current = true;
    Promise.all([render(), loadPurifier()])
      .then(([svg, purify]) => {
        const clean = sanitizeSvg(purify, svg, kind);
        if (current) setState(drawsSomething(clean) ? { key: inputKey, svg: clean, failed: false } : { key: inputKey, svg: null, failed: true });
      })
      .catch(() => current && setState({ key: inputKey, svg: null, failed: true }));
    return () => {
      current = false;
    };
  }, [isIncomplete, inputKey, render, kind]);

  const fallback = <MarkdownCode code={code} language={language} isIncomplete={isIncomplete} />;
  if (isIncomplete || !inputKey || !render) return fallback;
  const done = state?.key === inputKey ? state : null;
  if (done?.svg) return <DiagramFrame noun={kind} svg={done.svg} elementId={elementId} actions={actions} />;
  if (done?.failed) return fallback;
  return (
    <div data-slot="figure-preparing" className="relative" aria-busy="true">
      {fallback}
      <div className="pointer-events-none absolute inset-0 flex items-center justify-center rounded-lg bg-background/60">
        <span role="status" className="animate-pulse text-sm text-muted-foreground">{`Preparing ${kind}…`}</span>
      </div>
    </div>
  );
}
