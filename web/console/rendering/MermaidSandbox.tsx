// A fenced "mermaid" block: rendered in Mermaid's hidden frame through the page's one queue; the
// first render starts at once, later changes (source or theme) wait 180 ms, a newer one cancelling.
import { useEffect, useId, useMemo, useRef, useState } from "react";
import type { CustomRendererProps } from "streamdown";

import { diagramElementId, diagramSource, renderDiagram } from "./mermaid-runtime.ts";
import { FigureBlock } from "./FigureBlock.tsx";
import { usePageTheme } from "./SketchBlock.tsx";

const DEBOUNCE_MS = 180;
// Stands for a render that waits out the debounce.
const pending = () => new Promise<string>(() => {});

export function MermaidSandbox({ code, language, isIncomplete }: CustomRendererProps) {
  const theme = usePageTheme();
  const elementId = diagramElementId(useId());
  const source = useMemo(() => (isIncomplete ? null : diagramSource(code)), [code, isIncomplete]);
  const key = source === null ? null : `${theme}\n${source}`;
  const [settled, setSettled] = useState<string | null>(null);
  const rendered = useRef(false);
  const results = useRef(new Map<string, Promise<string>>());

  useEffect(() => {
    if (key === null) return;
    if (!rendered.current) {
      rendered.current = true;
      setSettled(key);
      return;
    }
    const timer = setTimeout(() => setSettled(key), DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [key]);

  const render = useMemo(() => {
    if (settled === null || settled !== key || source === null) return null;
    return () => {
      let result = results.current.get(settled);
      if (!result) {
        result = renderDiagram(elementId, source, theme);
        result.catch(() => results.current.delete(settled));
        results.current.set(settled, result);
      }
      return result;
    };
  }, [settled, key, source, theme, elementId]);

  return (
    <FigureBlock
      code={code}
      language={language}
      isIncomplete={isIncomplete}
      kind="diagram"
      inputKey={render ? settled : key}
      render={render ?? (key ? pending : null)}
      elementId={elementId}
    />
  );
}
