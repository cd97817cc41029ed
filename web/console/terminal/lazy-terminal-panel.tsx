// The terminal panel behind a dynamic import: the emulator stays out of the first page load.
import { lazy } from "react";

export const LazyTerminalPanel = lazy(async () => ({ default: (await import("./TerminalPanel.tsx")).TerminalPanel }));
