// The pixel mascot: a canvas drawn cell by cell, animated only while someone can see it.
import { useEffect, useRef } from "react";

import { useReducedMotion } from "../composer/use-reduced-motion.ts";
import { cn } from "../../ui/index.ts";
import type { MascotMood } from "./launch-rules.ts";
import { gridSize, MAX_FPS, mascotFrame, STILL_FRAME_SECONDS, type MascotScene } from "./dither-mascot.ts";

const TONES = ["#05df72", "#f0a35c", "#f0a35c"] as const;

export interface DitherMascotProps {
  readonly scene: MascotScene;
  readonly mood: MascotMood;
  readonly label?: string;
  readonly className?: string;
  /** Called with each drawn frame's time in seconds. */
  readonly onFrame?: (t: number) => void;
}

function draw(canvas: HTMLCanvasElement, scene: MascotScene, mood: MascotMood, t: number): void {
  const { columns, rows } = gridSize(canvas.clientWidth || 1, canvas.clientHeight || 1);
  const alpha = new Float32Array(columns * rows);
  const tone = new Uint8Array(columns * rows);
  mascotFrame(scene, mood, t, columns, rows, alpha, tone);
  const context = canvas.getContext?.("2d");
  if (!context) return;
  if (canvas.width !== columns) canvas.width = columns;
  if (canvas.height !== rows) canvas.height = rows;
  context.clearRect(0, 0, columns, rows);
  for (let index = 0; index < alpha.length; index += 1) {
    const value = alpha[index]!;
    if (value <= 0) continue;
    context.globalAlpha = value;
    context.fillStyle = TONES[tone[index]!]!;
    context.fillRect(index % columns, Math.floor(index / columns), 1, 1);
  }
}

export function DitherMascot({ scene, mood, label, className, onFrame }: DitherMascotProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const reduced = useReducedMotion();
  const frameHook = useRef(onFrame);
  frameHook.current = onFrame;

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return undefined;
    const paint = (t: number) => {
      draw(canvas, scene, mood, t);
      frameHook.current?.(t);
    };
    if (reduced) {
      paint(STILL_FRAME_SECONDS);
      return undefined;
    }
    let visibleOnScreen = false;
    let handle: number | null = null;
    let started: number | null = null;
    let last = Number.NEGATIVE_INFINITY;
    const tick = (now: number) => {
      handle = null;
      started ??= now;
      if (now - last >= 1000 / MAX_FPS) {
        last = now;
        paint((now - started) / 1000);
      }
      schedule();
    };
    const schedule = () => {
      if (handle === null && visibleOnScreen && document.visibilityState === "visible") handle = requestAnimationFrame(tick);
    };
    const stop = () => {
      if (handle !== null) cancelAnimationFrame(handle);
      handle = null;
    };
    const onVisibility = () => (document.visibilityState === "visible" ? schedule() : stop());
    const observer =
      typeof IntersectionObserver === "function"
        ? new IntersectionObserver((entries) => {
            visibleOnScreen = entries.some((entry) => entry.isIntersecting);
            if (visibleOnScreen) schedule();
            else stop();
          })
        : null;
    if (observer) observer.observe(canvas);
    else {
      visibleOnScreen = true;
      schedule();
    }
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      stop();
      observer?.disconnect();
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [scene, mood, reduced]);

  return (
    <canvas
      ref={canvasRef}
      data-dither-mascot={scene}
      data-mascot-mood={mood}
      aria-hidden={label ? undefined : true}
      aria-label={label}
      role={label ? "img" : undefined}
      style={{ imageRendering: "pixelated" }}
      className={cn("block", className)}
    />
  );
}
