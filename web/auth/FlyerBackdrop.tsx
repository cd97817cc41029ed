import type { CSSProperties } from "react";

import { BRAND_DIAMOND, FIELD_HEIGHT, FIELD_LINES, FIELD_WIDTH, FLYERS, type Flyer } from "./flyer-field.ts";

const MINT = "#9ff690";

function flyerStyle(flyer: Flyer): CSSProperties {
  return {
    "--flyer-x": `${flyer.x}px`,
    "--flyer-y": `${flyer.y}px`,
    "--flyer-drift": `${flyer.drift}px`,
    "--flyer-scale": String(flyer.scale),
    "--flyer-opacity": String(flyer.opacity),
    "--flyer-duration": `${flyer.duration}s`,
    "--flyer-delay": `${flyer.delay}s`,
  } as CSSProperties;
}

/** Brand diamonds rising through a field of diagonals; decoration only. */
export function FlyerBackdrop() {
  return (
    <div aria-hidden="true" data-slot="flyer-backdrop" className="pointer-events-none absolute inset-0 overflow-hidden">
      <svg
        className="absolute inset-0 size-full"
        viewBox={`0 0 ${FIELD_WIDTH} ${FIELD_HEIGHT}`}
        preserveAspectRatio="xMidYMid slice"
        focusable="false"
      >
        <g stroke={MINT} strokeWidth={0.6} strokeOpacity={0.055}>
          {FIELD_LINES.map((line, index) => (
            <line key={index} x1={line.x1} y1={line.y1} x2={line.x2} y2={line.y2} />
          ))}
        </g>
        {FLYERS.map((flyer, index) => (
          <g key={index} data-flyer="" style={flyerStyle(flyer)}>
            <path d={BRAND_DIAMOND} fill={MINT} />
          </g>
        ))}
      </svg>
      <div
        className="absolute inset-0"
        style={{ background: "radial-gradient(120% 95% at 50% 46%, transparent 32%, var(--background) 100%)" }}
      />
    </div>
  );
}
