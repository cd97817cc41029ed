// A backdrop's layers, each made at one pixel per cell and scaled up pixelated, with an optional
// bloom on top: its blurred copy, made at the same size, scaled up smoothly and added.
import { useEffect, useRef, type CSSProperties } from "react";

import { REDUCED_MOTION_QUERY } from "../composer/reduced-motion.ts";
import { BloomFilter, BLOOMS, FrameLoop, gridSize, renderFrame, type DitherLayer, type FrameSource } from "./dither.ts";

/** The root's own switch, set by settings, next to the system preference. */
export const REDUCED_MOTION_ATTRIBUTE = "data-reduced-motion";

const pageFrames: FrameSource = {
  now: () => performance.now(),
  requestFrame: (callback) => requestAnimationFrame(callback),
  cancelFrame: (handle) => cancelAnimationFrame(handle),
  setTimer: (callback, ms) => window.setTimeout(callback, ms),
  clearTimer: (handle) => window.clearTimeout(handle),
};

/** `motion` is the system preference's query, made once: each frame asks it. */
function reducedMotion(motion: MediaQueryList | undefined): boolean {
  return document.documentElement.hasAttribute(REDUCED_MOTION_ATTRIBUTE) || motion?.matches === true;
}

/** Runs `work` when the page is next idle, or soon; returns a cancel. */
function whenIdle(work: () => void): () => void {
  if (typeof requestIdleCallback === "function") {
    const handle = requestIdleCallback(work, { timeout: IDLE_TIMEOUT_MS });
    return () => cancelIdleCallback(handle);
  }
  const handle = setTimeout(work, 0);
  return () => clearTimeout(handle);
}
// Well inside a frame's slot at 12 a second, so a frame made ahead is ready when its slot comes.
const IDLE_TIMEOUT_MS = 40;

/**
 * Canvas pixels per cell of the backdrop's first layer, across and down. Cells stay sharp and the
 * glows smooth enough to look as when scaled up to the screen, for a quarter of the pixels a
 * canvas of the box's size would take to draw, upload and paint every frame.
 */
const COMPOSE_SCALE = 2;
const CANVAS_STYLE: CSSProperties = { position: "absolute", inset: 0, width: "100%", height: "100%", imageRendering: "pixelated" };

/** A layer's cells at one pixel per cell, with its glow when it has a bloom. */
class LayerSurface {
  private readonly cells: CanvasRenderingContext2D;
  private readonly image: ImageData;
  private readonly glow: { filter: BloomFilter; image: ImageData; context: CanvasRenderingContext2D; opacity: number } | null;

  constructor(
    private readonly layer: DitherLayer,
    width: number,
    height: number,
  ) {
    const { columns, rows } = gridSize(width, height, layer.cell);
    this.cells = surface(columns, rows);
    this.image = new ImageData(columns, rows);
    const look = layer.bloom ? BLOOMS[layer.bloom] : undefined;
    this.glow = look ? { filter: new BloomFilter(layer, look, columns, rows), image: new ImageData(columns, rows), context: surface(columns, rows), opacity: look.opacity } : null;
  }

  /** Draws the layer at page time `t` over `target`: cells scaled up pixelated, the glow smoothly and added. */
  paint(target: CanvasRenderingContext2D, t: number): void {
    const { width, height } = target.canvas;
    renderFrame(this.layer, this.image.data, this.image.width, this.image.height, t * this.layer.speed);
    this.cells.putImageData(this.image, 0, 0);
    target.imageSmoothingEnabled = false;
    target.drawImage(this.cells.canvas, 0, 0, width, height);
    if (!this.glow) return;
    this.glow.filter.apply(this.image.data, this.glow.image.data);
    this.glow.context.putImageData(this.glow.image, 0, 0);
    target.imageSmoothingEnabled = true;
    target.globalCompositeOperation = "lighter";
    target.globalAlpha = this.glow.opacity;
    target.drawImage(this.glow.context.canvas, 0, 0, width, height);
    target.globalCompositeOperation = "source-over";
    target.globalAlpha = 1;
  }
}

/** Keeps what is drawn below `from` of the height, fading in linearly to the bottom; clears what is above. */
function fade(target: CanvasRenderingContext2D, from: number): void {
  const { width, height } = target.canvas;
  const top = from * height;
  const ramp = target.createLinearGradient(0, top, 0, height);
  ramp.addColorStop(0, "transparent");
  ramp.addColorStop(1, "#000");
  target.clearRect(0, 0, width, Math.floor(top));
  target.globalCompositeOperation = "destination-in";
  target.fillStyle = ramp;
  target.fillRect(0, Math.floor(top), width, height - Math.floor(top));
  target.globalCompositeOperation = "source-over";
}

/** An offscreen canvas's context: the layers and the frame made ahead are drawn there. */
function surface(width: number, height: number): CanvasRenderingContext2D {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas.getContext("2d")!;
}

export interface DitherBackdropProps {
  readonly layers: readonly DitherLayer[];
  readonly className?: string;
  /** Where, as a share of the height, the backdrop starts to fade in: transparent above, opaque at the bottom. */
  readonly fadeFrom?: number;
  /** Tests drive the clock and the frames. */
  readonly frames?: FrameSource;
}

/**
 * All of a backdrop's layers, blooms included, are composed into one canvas, which the engine
 * scales up pixelated. As separate canvases scaled and blended by the engine, each frame cost the
 * compositor a blend pass over the whole window, which in software compositing held every other
 * frame back. A fade is drawn into it too, for the same reason a CSS mask would cost. Its layers
 * share one frame rate and pause rule; each keeps its own speed.
 */
export function DitherBackdrop({ layers, className, fadeFrom, frames = pageFrames }: DitherBackdropProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const target = canvas.current;
    const context = target?.getContext("2d");
    if (!target || !context) return;
    const container = target.parentElement ?? target;
    /** Sizes the canvas to the box; returns where frames are made ahead and the layers drawn into them. */
    const compose = () => {
      const boxWidth = Math.max(1, container.clientWidth);
      const boxHeight = Math.max(1, container.clientHeight);
      const grid = gridSize(boxWidth, boxHeight, layers[0]?.cell ?? 1);
      const width = grid.columns * COMPOSE_SCALE;
      const height = grid.rows * COMPOSE_SCALE;
      target.width = width;
      target.height = height;
      return { ahead: surface(width, height), surfaces: layers.map((layer) => new LayerSurface(layer, boxWidth, boxHeight)) };
    };
    let { ahead, surfaces } = compose();
    /** The time of the frame made ahead, if one is. */
    let made: number | null = null;
    let cancelAhead: (() => void) | null = null;
    const resize = () => {
      made = null;
      ({ ahead, surfaces } = compose());
    };
    const make = (t: number) => {
      ahead.clearRect(0, 0, ahead.canvas.width, ahead.canvas.height);
      for (const layer of surfaces) layer.paint(ahead, t);
      if (fadeFrom !== undefined) fade(ahead, fadeFrom);
      made = t;
    };
    const draw = (t: number, next?: number) => {
      cancelAhead?.();
      cancelAhead = null;
      if (made !== t) make(t);
      context.globalCompositeOperation = "copy";
      context.drawImage(ahead.canvas, 0, 0);
      made = null;
      if (next !== undefined) cancelAhead = whenIdle(() => make(next));
    };
    let onScreen = true;
    const motion = window.matchMedia?.(REDUCED_MOTION_QUERY);
    const loop = new FrameLoop(
      Math.max(...layers.map((layer) => layer.fps)),
      1,
      draw,
      {
        still: () => layers.every((layer) => layer.speed === 0) || reducedMotion(motion),
        halted: () => document.hidden || !onScreen || (layers.some((layer) => layer.pausedWithoutFocus === true) && !document.hasFocus()),
      },
      frames,
    );
    loop.redraw();
    const update = () => loop.update();
    const sized = new ResizeObserver(() => {
      resize();
      loop.redraw();
    });
    sized.observe(container);
    const seen = new IntersectionObserver((entries) => {
      onScreen = entries.some((entry) => entry.isIntersecting);
      loop.update();
    });
    seen.observe(container);
    const rootWatch = new MutationObserver(() => loop.redraw());
    rootWatch.observe(document.documentElement, { attributes: true, attributeFilter: [REDUCED_MOTION_ATTRIBUTE] });
    const redraw = () => loop.redraw();
    motion?.addEventListener("change", redraw);
    document.addEventListener("visibilitychange", update);
    window.addEventListener("focus", update);
    window.addEventListener("blur", update);
    return () => {
      cancelAhead?.();
      loop.stop();
      sized.disconnect();
      seen.disconnect();
      rootWatch.disconnect();
      motion?.removeEventListener("change", redraw);
      document.removeEventListener("visibilitychange", update);
      window.removeEventListener("focus", update);
      window.removeEventListener("blur", update);
    };
  }, [layers, fadeFrom, frames]);
  return (
    <div aria-hidden="true" className={className} style={{ position: "absolute", inset: 0, overflow: "hidden", pointerEvents: "none" }}>
      <canvas ref={canvas} data-dither-canvas="" style={CANVAS_STYLE} />
    </div>
  );
}
