// Excalidraw scenes drawn to SVG. The library loads once; its fonts come from the page's own
// assets (a public CDN would be refused by the policy). Without a worker and WebAssembly it cannot
// subset fonts, so exported SVGs carry whole font faces.
import type { PageTheme } from "./code-theme.ts";
import type { SketchScene } from "./figure-input.ts";
import { keepOwnFontSources, removeWebAssembly } from "./policy-shims.ts";

export const EXCALIDRAW_ASSETS = "/vendor/excalidraw/";

type Excalidraw = typeof import("@excalidraw/excalidraw");
let library: Promise<Excalidraw> | null = null;

export function loadExcalidraw(): Promise<Excalidraw> {
  const host = window as Window & typeof globalThis & { EXCALIDRAW_ASSET_PATH?: string | string[] };
  host.EXCALIDRAW_ASSET_PATH ??= EXCALIDRAW_ASSETS;
  keepOwnFontSources(host);
  removeWebAssembly(host);
  library ??= import("@excalidraw/excalidraw").catch((error: unknown) => {
    library = null;
    throw error;
  });
  return library;
}

/** The scene's elements in the library's own form (ids kept). */
export function sceneElements(excalidraw: Excalidraw, scene: SketchScene) {
  const converted = excalidraw.convertToExcalidrawElements(scene.elements as never, { regenerateIds: false });
  return excalidraw.restoreElements(converted, null);
}

export async function renderSketch(scene: SketchScene, theme: PageTheme): Promise<string> {
  const excalidraw = await loadExcalidraw();
  const elements = sceneElements(excalidraw, scene);
  const appState = {
    exportBackground: false,
    exportWithDarkMode: theme === "dark",
    viewBackgroundColor: scene.background ?? "transparent",
  };
  // A tiny canvas export first loads the fonts the SVG export then inlines.
  await excalidraw.exportToCanvas({ elements, appState, files: null, maxWidthOrHeight: 1 });
  const svg = await excalidraw.exportToSvg({ elements, appState, files: null, exportPadding: 16 });
  return svg.outerHTML;
}
