// The page's test files share a worker's modules and document: what one file leaves behind
// (rendered trees, stored values, fake timers, stubbed globals) is cleared before the next.
import { cleanup } from "@testing-library/react";
import { afterAll, afterEach, vi } from "vitest";

afterEach(() => {
  cleanup();
});

afterAll(() => {
  // Files that run in plain Node have no document.
  if (typeof document !== "undefined") {
    document.body.replaceChildren();
    localStorage.clear();
    sessionStorage.clear();
  }
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});
