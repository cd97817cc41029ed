// Sanitised SVG inside a shadow root: a figure's own style sheet (Mermaid writes one, and an agent
// can steer it) then cannot reach the page.
import { useLayoutEffect, useRef, type CSSProperties } from "react";

const HOST_STYLE = ":host{display:block}svg{display:block;max-width:100%;height:auto;margin:0 auto}";

export function SvgHost({ svg, className, style, onSvg }: { svg: string; className?: string; style?: CSSProperties; onSvg?: (element: SVGSVGElement | null) => void }) {
  const host = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = host.current;
    if (!element) return;
    const root = element.shadowRoot ?? element.attachShadow({ mode: "open" });
    root.innerHTML = `<style>${HOST_STYLE}</style>${svg}`;
    onSvg?.(root.querySelector("svg"));
  }, [svg, onSvg]);
  return <div ref={host} data-slot="svg-host" className={className} style={style} />;
}
