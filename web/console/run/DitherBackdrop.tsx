// A canvas per layer at one pixel per cell, scaled up pixelated, with an optional bloom on top:
// its blurred copy, made at the same size and scaled up smoothly.
import { useEffect, useRef, type CSSProperties } from "react";

import { REDUCED_MOTION_QUERY } from "../composer/reduced-motion.ts";
import { BloomFilter, BLOOMS, FrameLoop, gridSize, renderFrame, type DitherLayer, type FrameSource } from "./dither.ts";

/** The root's own switch, set by settings, next to the system preference. */
export const REDUCED_MOTION_ATTRIBUTE = "data-reduced-motion";

const pageFrames: FrameSource = {
  now: () => performance.now(),
  requestFrame: (callback) => requestAnimationFrame(callback),
  cancelFrame: (handle) => cancelAnimationFrame(handle),
};

function reducedMotion(): boolean {
  return document.documentElement.hasAttribute(REDUCED_MOTION_ATTRIBUTE) || window.matchMedia?.(REDUCED_MOTION_QUERY).matches === true;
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

const CANVAS_STYLE: CSSProperties = { position: "absolute", inset: 0, width: "100%", height: "100%", imageRendering: "pixelated" };

function DitherCanvas({ layer, frames }: { layer: DitherLayer; frames: FrameSource }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const bloom = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const target = canvas.current;
    const context = target?.getContext("2d");
    if (!target || !context) return;
    const container = target.parentElement ?? target;
    let image: ImageData | null = null;
    let glow: { filter: BloomFilter; image: ImageData; context: CanvasRenderingContext2D } | null = null;
    let onScreen = true;
    /** The time of the frame made ahead into the buffers, if one is. */
    let made: number | null = null;
    let cancelAhead: (() => void) | null = null;
    const resize = () => {
      made = null;
      const { columns, rows } = gridSize(container.clientWidth, container.clientHeight, layer.cell);
      for (const surface of [target, bloom.current]) {
        if (!surface) continue;
        surface.width = columns;
        surface.height = rows;
      }
      image = context.createImageData(columns, rows);
      const glowContext = bloom.current?.getContext("2d");
      glow = layer.bloom && glowContext ? { filter: new BloomFilter(layer, BLOOMS[layer.bloom], columns, rows), image: glowContext.createImageData(columns, rows), context: glowContext } : null;
    };
    const make = (t: number) => {
      if (!image) resize();
      renderFrame(layer, image!.data, image!.width, image!.height, t);
      glow?.filter.apply(image!.data, glow.image.data);
      made = t;
    };
    const draw = (t: number, next?: number) => {
      cancelAhead?.();
      cancelAhead = null;
      if (made !== t) make(t);
      context.putImageData(image!, 0, 0);
      glow?.context.putImageData(glow.image, 0, 0);
      made = null;
      if (next !== undefined) cancelAhead = whenIdle(() => make(next));
    };
    const loop = new FrameLoop(
      layer.fps,
      layer.speed,
      draw,
      {
        still: () => layer.speed === 0 || reducedMotion(),
        halted: () => document.hidden || !onScreen || (layer.pausedWithoutFocus === true && !document.hasFocus()),
      },
      frames,
    );
    resize();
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
    const motion = window.matchMedia?.(REDUCED_MOTION_QUERY);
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
  }, [layer, frames]);
  return (
    <>
      <canvas ref={canvas} data-dither-layer="" style={CANVAS_STYLE} />
      {layer.bloom && (
        <canvas
          ref={bloom}
          data-dither-bloom={layer.bloom}
          style={{ ...CANVAS_STYLE, imageRendering: "auto", mixBlendMode: "plus-lighter", opacity: BLOOMS[layer.bloom].opacity }}
        />
      )}
    </>
  );
}

export interface DitherBackdropProps {
  readonly layers: readonly DitherLayer[];
  readonly className?: string;
  /** Tests drive the clock and the frames. */
  readonly frames?: FrameSource;
}

export function DitherBackdrop({ layers, className, frames = pageFrames }: DitherBackdropProps) {
  return (
    <div aria-hidden="true" className={className} style={{ position: "absolute", inset: 0, overflow: "hidden", pointerEvents: "none" }}>
      {layers.map((layer, index) => (
        <DitherCanvas key={index} layer={layer} frames={frames} />
      ))}
    </div>
  );
}
