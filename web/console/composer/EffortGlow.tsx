// A canvas over the effort slider's filled part; without WebGL a gradient per level.
import { useEffect, useRef, useState } from "react";

import { cn } from "../../ui/index.ts";
import { EASE_RATE, MAX_PIXEL_RATIO, createGlowRenderer, easeTowards, glowGradient, paletteFor, rgbOf, type Rgb } from "./effort-glow-renderer.ts";
import { useReducedMotion } from "./use-reduced-motion.ts";

export interface EffortGlowProps {
  /** 0 to 1. */
  readonly level: number;
  readonly className?: string;
}

function clampLevel(level: number): number {
  return Number.isFinite(level) ? Math.min(1, Math.max(0, level)) : 0;
}

export function EffortGlow({ level, className }: EffortGlowProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const target = useRef(clampLevel(level));
  target.current = clampLevel(level);
  const reduced = useRef(false);
  reduced.current = useReducedMotion();
  const [webgl, setWebgl] = useState(true);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const renderer = createGlowRenderer(canvas);
    if (!renderer) {
      setWebgl(false);
      return;
    }
    let frame = 0;
    let last = performance.now();
    let time = Math.random() * 50;
    let shown = target.current;
    let colors = paletteFor(shown).map(rgbOf) as [Rgb, Rgb, Rgb];
    const draw = (now: number) => {
      const seconds = Math.min(0.1, Math.max(0, (now - last) / 1_000));
      last = now;
      const goal = paletteFor(target.current).map(rgbOf);
      if (reduced.current) {
        shown = target.current;
        colors = goal as [Rgb, Rgb, Rgb];
      } else {
        time += seconds;
        shown = easeTowards(shown, target.current, EASE_RATE, seconds);
        colors = colors.map((color, index) => color.map((channel, c) => easeTowards(channel, goal[index]![c]!, EASE_RATE, seconds)) as unknown as Rgb) as [Rgb, Rgb, Rgb];
      }
      const ratio = Math.min(MAX_PIXEL_RATIO, window.devicePixelRatio || 1);
      const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
      const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
      renderer.draw({ width, height, time, level: shown, colors });
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => {
      cancelAnimationFrame(frame);
      renderer.release();
    };
  }, []);

  if (!webgl) {
    return <div data-slot="effort-glow" data-renderer="gradient" aria-hidden="true" className={cn("pointer-events-none absolute inset-0", className)} style={{ backgroundImage: glowGradient(level) }} />;
  }
  return <canvas ref={canvasRef} data-slot="effort-glow" data-renderer="webgl" aria-hidden="true" className={cn("pointer-events-none absolute inset-0 size-full", className)} />;
}
