// The effort slider's animated backdrop: one full-screen triangle per frame through WebGL.

export type Rgb = readonly [number, number, number];

/** Start, end and glow colours per level step (round(level × 4)). */
export const EFFORT_PALETTE: readonly (readonly [string, string, string])[] = [
  ["#d4d4d8", "#a1a1aa", "#f4f4f5"],
  ["#93c5fd", "#3b82f6", "#dbeafe"],
  ["#a5b4fc", "#6366f1", "#e0e7ff"],
  ["#a78bfa", "#7c3aed", "#ede9fe"],
  ["#60a5fa", "#a855f7", "#f5d0fe"],
];

export function paletteStep(level: number): number {
  const clamped = Number.isFinite(level) ? Math.min(1, Math.max(0, level)) : 0;
  return Math.round(clamped * 4);
}

export function paletteFor(level: number): readonly [string, string, string] {
  return EFFORT_PALETTE[paletteStep(level)]!;
}

export function rgbOf(hex: string): Rgb {
  const value = Number.parseInt(hex.slice(1), 16);
  return [((value >> 16) & 255) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255];
}

/** The fallback backdrop when WebGL is missing. */
export function glowGradient(level: number): string {
  const [start, end, glow] = paletteFor(level);
  return `linear-gradient(90deg, ${start}00 0%, ${start} 45%, ${end} 85%, ${glow} 100%)`;
}

/** Moves `value` towards `target` at `rate` per second. */
export function easeTowards(value: number, target: number, rate: number, seconds: number): number {
  return target + (value - target) * Math.exp(-rate * seconds);
}

export const EASE_RATE = 9;
export const MAX_PIXEL_RATIO = 2;

const VERTEX = `attribute vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }`;

const FRAGMENT = `precision mediump float;
uniform vec2 resolution;
uniform float time;
uniform float level;
uniform vec3 startColor;
uniform vec3 endColor;
uniform vec3 glowColor;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), u.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), u.x), u.y);
}

float fbm(vec2 p) {
  float sum = 0.0;
  float amplitude = 0.5;
  for (int octave = 0; octave < 4; octave++) {
    sum += amplitude * noise(p);
    p = p * 2.02 + vec2(3.1, 1.7);
    amplitude *= 0.5;
  }
  return sum;
}

void main() {
  vec2 uv = gl_FragCoord.xy / resolution;
  float aspect = resolution.x / max(resolution.y, 1.0);
  float speed = 0.18 + 1.4 * level;
  vec2 p = vec2(uv.x * aspect, uv.y) * 2.0 + vec2(time * speed, 0.0);
  float warped = fbm(p + fbm(p + vec2(time * speed * 0.5, 0.0)));
  vec3 color = mix(startColor, endColor, uv.x);
  float sheen = smoothstep(0.35, 0.95, warped) * (0.35 + 0.65 * uv.x) * (0.35 + 0.45 * level);
  color = mix(color, glowColor, clamp(sheen, 0.0, 1.0));
  float edge = (1.0 - uv.x) * aspect * 1.6;
  color = mix(color, glowColor, clamp(exp(-edge * edge) * level * 0.55, 0.0, 1.0));
  if (level > 0.6) {
    vec2 cellPosition = vec2(uv.x * aspect, uv.y) * 7.0;
    vec2 cell = floor(cellPosition);
    float seed = hash(cell);
    if (seed >= 0.55) {
      float twinkle = 0.5 + 0.5 * sin(time * 3.0 + seed * 40.0);
      float dot = smoothstep(0.18, 0.0, length(fract(cellPosition) - 0.5)) * twinkle * (level - 0.6) * 2.5;
      color = mix(color, vec3(1.0), clamp(dot, 0.0, 1.0));
    }
  }
  float alpha = smoothstep(0.0, 0.45, uv.x) * (0.55 + 0.45 * level);
  gl_FragColor = vec4(color * alpha, alpha);
}`;

export interface GlowFrame {
  readonly width: number;
  readonly height: number;
  readonly time: number;
  readonly level: number;
  readonly colors: readonly [Rgb, Rgb, Rgb];
}

export interface GlowRenderer {
  draw(frame: GlowFrame): void;
  /** Frees the program and gives the context back. */
  release(): void;
}

function compile(gl: WebGLRenderingContext, type: number, source: string): WebGLShader | null {
  const shader = gl.createShader(type);
  if (!shader) return null;
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (gl.getShaderParameter(shader, gl.COMPILE_STATUS)) return shader;
  gl.deleteShader(shader);
  return null;
}

function loseContext(gl: WebGLRenderingContext): void {
  gl.getExtension("WEBGL_lose_context")?.loseContext();
}

/** A renderer on the canvas, or null when WebGL or the program cannot be set up. */
export function createGlowRenderer(canvas: HTMLCanvasElement): GlowRenderer | null {
  let gl: WebGLRenderingContext | null = null;
  try {
    gl = canvas.getContext("webgl", { alpha: true, premultipliedAlpha: true, antialias: false, powerPreference: "low-power" }) as WebGLRenderingContext | null;
  } catch {
    gl = null;
  }
  if (!gl) return null;
  const context = gl;
  const vertex = compile(context, context.VERTEX_SHADER, VERTEX);
  const fragment = compile(context, context.FRAGMENT_SHADER, FRAGMENT);
  const program = vertex && fragment ? context.createProgram() : null;
  if (!program || !vertex || !fragment) {
    loseContext(context);
    return null;
  }
  context.attachShader(program, vertex);
  context.attachShader(program, fragment);
  context.linkProgram(program);
  if (!context.getProgramParameter(program, context.LINK_STATUS)) {
    context.deleteProgram(program);
    loseContext(context);
    return null;
  }
  const buffer = context.createBuffer();
  context.bindBuffer(context.ARRAY_BUFFER, buffer);
  // One triangle that covers the whole clip space.
  context.bufferData(context.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), context.STATIC_DRAW);
  const position = context.getAttribLocation(program, "position");
  const uniform = (name: string) => context.getUniformLocation(program, name);
  const locations = {
    resolution: uniform("resolution"),
    time: uniform("time"),
    level: uniform("level"),
    start: uniform("startColor"),
    end: uniform("endColor"),
    glow: uniform("glowColor"),
  };
  let released = false;
  return {
    draw(frame) {
      if (released) return;
      if (canvas.width !== frame.width || canvas.height !== frame.height) {
        canvas.width = frame.width;
        canvas.height = frame.height;
      }
      context.viewport(0, 0, frame.width, frame.height);
      context.clearColor(0, 0, 0, 0);
      context.clear(context.COLOR_BUFFER_BIT);
      context.useProgram(program);
      context.bindBuffer(context.ARRAY_BUFFER, buffer);
      context.enableVertexAttribArray(position);
      context.vertexAttribPointer(position, 2, context.FLOAT, false, 0, 0);
      context.uniform2f(locations.resolution, frame.width, frame.height);
      context.uniform1f(locations.time, frame.time);
      context.uniform1f(locations.level, frame.level);
      context.uniform3fv(locations.start, frame.colors[0]);
      context.uniform3fv(locations.end, frame.colors[1]);
      context.uniform3fv(locations.glow, frame.colors[2]);
      context.drawArrays(context.TRIANGLES, 0, 3);
    },
    release() {
      if (released) return;
      released = true;
      context.deleteBuffer(buffer);
      context.deleteProgram(program);
      context.deleteShader(vertex);
      context.deleteShader(fragment);
      loseContext(context);
    },
  };
}
