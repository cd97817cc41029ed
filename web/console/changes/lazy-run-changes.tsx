// The Changes view, loaded on first use: the diff renderer and its highlighter stay out of the first load.
import { lazy } from "react";

export const LazyRunChanges = lazy(() => import("./RunChanges.tsx").then((chunk) => ({ default: chunk.RunChanges })));
