// A small canvas of dots that shows a tool or the agent at work. Frames run only while the page
// is visible and the orb is on screen; reduced motion draws one still frame.
import { useEffect, useRef } from "react";

import { useReducedMotion } from "../composer/use-reduced-motion.ts";
import type { OrbState } from "./tool-card-model.ts";

interface Dot {
  readonly x: number;
  readonly y: number;
  readonly r: number;
}

type Pattern = (time: number) => { readonly dots: readonly Dot[]; readonly lit: readonly number[] };

const TAU = Math.PI * 2;

function ring(count: number, radius: number, size: number): Dot[] {
  return Array.from({ length: count }, (_, index) => ({
    x: 0.5 + radius * Math.cos((index / count) * TAU - Math.PI / 2),
    y: 0.5 + radius * Math.sin((index / count) * TAU - Math.PI / 2),
    r: size,
  }));
}

function grid(side: number): Dot[] {
  const dots: Dot[] = [];
  const step = 1 / (side + 1);
  for (let row = 0; row < side; row += 1) {
    for (let column = 0; column < side; column += 1) {
      const x = step * (column + 1);
      const y = step * (row + 1);
      if (Math.hypot(x - 0.5, y - 0.5) <= 0.5) dots.push({ x, y, r: step * 0.32 });
    }
  }
  return dots;
}

/** Lit strength per dot, 0 to 1, for a state at a time in seconds. */
export function orbPattern(state: OrbState, compact: boolean): Pattern {
  switch (state) {
    case "working": {
      const dots = ring(compact ? 6 : 8, 0.34, compact ? 0.09 : 0.07);
      return (time) => {
        const head = ((time % 0.9) / 0.9) * dots.length;
        return { dots, lit: dots.map((_, index) => Math.max(0, 1 - ((head - index + dots.length) % dots.length) / 2)) };
      };
    }
    case "searching": {
      const dots = grid(compact ? 3 : 5);
      return (time) => {
        const band = 0.5 + 0.45 * Math.sin((time / 1.6) * TAU);
        return { dots, lit: dots.map((dot) => Math.max(0, 1 - Math.abs(dot.x - band) * 4)) };
      };
    }
    case "solving": {
      const inner = compact ? 5 : 4;
      const outer = compact ? 0 : 8;
      return (time) => {
        const dots: Dot[] = [{ x: 0.5, y: 0.5, r: 0.09 + 0.03 * Math.sin(time * TAU) }];
        for (let index = 0; index < inner; index += 1) {
          const angle = (index / inner) * TAU + time * 2;
          dots.push({ x: 0.5 + 0.22 * Math.cos(angle), y: 0.5 + 0.22 * Math.sin(angle), r: 0.06 });
        }
        for (let index = 0; index < outer; index += 1) {
          const angle = (index / outer) * TAU - time * 1.4;
          dots.push({ x: 0.5 + 0.4 * Math.cos(angle), y: 0.5 + 0.4 * Math.sin(angle), r: 0.045 });
        }
        return { dots, lit: dots.map((_, index) => (index === 0 ? 1 : 0.5 + 0.5 * Math.sin(time * TAU + index))) };
      };
    }
    case "composing": {
      const rows = compact ? [3, 3, 2] : [4, 4, 3];
      const dots: Dot[] = [];
      rows.forEach((count, row) => {
        for (let column = 0; column < count; column += 1) dots.push({ x: 0.2 + column * (0.6 / 3), y: 0.28 + row * 0.22, r: 0.06 });
      });
      return (time) => {
        const head = ((time % 2.4) / 2.4) * dots.length;
        return { dots, lit: dots.map((_, index) => (index <= head ? 1 : 0)) };
      };
    }
  }
}

const STILL_AT_S = 0.35;

function rootAsksReducedMotion(): boolean {
  return typeof document !== "undefined" && document.documentElement.hasAttribute("data-reduced-motion");
}

export interface ThinkingOrbProps {
  readonly state: OrbState;
  readonly size?: number;
  readonly speed?: number;
  readonly label?: string;
  readonly className?: string;
}

export function ThinkingOrb({ state, size = 16, speed = 1, label, className }: ThinkingOrbProps) {
  const ref = useRef<HTMLCanvasElement>(null);
  // Followed while mounted, so turning the preference on stops a running orb.
  const reduced = useReducedMotion();
  const elapsedRef = useRef(0);
  useEffect(() => {
    const canvas = ref.current;
    const context = canvas?.getContext("2d");
    if (!canvas || !context) return;
    const compact = size <= 24;
    const ratio = Math.min(2, window.devicePixelRatio || 1);
    canvas.width = Math.round(size * ratio);
    canvas.height = Math.round(size * ratio);
    const pattern = orbPattern(state, compact);
    const unlit = compact ? 0.28 : 0.18;
    const draw = (seconds: number) => {
      const colour = getComputedStyle(canvas).color || "currentColor";
      context.setTransform(ratio * size, 0, 0, ratio * size, 0, 0);
      context.clearRect(0, 0, 1, 1);
      const { dots, lit } = pattern(seconds);
      context.fillStyle = colour;
      dots.forEach((dot, index) => {
        context.globalAlpha = unlit + (1 - unlit) * Math.min(1, Math.max(0, lit[index] ?? 0));
        context.beginPath();
        context.arc(dot.x, dot.y, dot.r, 0, TAU);
        context.fill();
      });
      context.globalAlpha = 1;
    };
    if (reduced || rootAsksReducedMotion() || speed === 0) {
      draw(STILL_AT_S);
      return;
    }
    let elapsed = elapsedRef.current;
    let last: number | null = null;
    let frame = 0;
    let inView = false;
    const tick = (at: number) => {
      frame = 0;
      if (last !== null) elapsed += ((at - last) / 1000) * speed;
      elapsedRef.current = elapsed;
      last = at;
      draw(elapsed);
      schedule();
    };
    const schedule = () => {
      if (frame !== 0) return;
      if (!inView || document.visibilityState !== "visible") {
        last = null;
        return;
      }
      frame = requestAnimationFrame(tick);
    };
    const stop = () => {
      if (frame !== 0) cancelAnimationFrame(frame);
      frame = 0;
      last = null;
    };
    draw(elapsed);
    const observer = new IntersectionObserver((entries) => {
      inView = entries.some((entry) => entry.isIntersecting);
      if (inView) schedule();
      else stop();
    });
    observer.observe(canvas);
    const onVisibility = () => (document.visibilityState === "visible" ? schedule() : stop());
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      observer.disconnect();
      document.removeEventListener("visibilitychange", onVisibility);
      stop();
    };
  }, [state, size, speed, reduced]);
  return (
    <canvas
      ref={ref}
      data-thinking-orb={state}
      style={{ width: size, height: size }}
      className={className}
      {...(label ? { role: "img", "aria-label": label } : { "aria-hidden": true })}
    />
  );
}
