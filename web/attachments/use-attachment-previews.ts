// What every attachment tile shares: waiting until it nears the visible area, a preview fetched
// once through the page's limiter, and the download through the adapter.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";

import type { AttachmentRecord } from "../api/models/attachment-record.ts";
import { useAttachmentAdapter } from "./attachment-adapter-context.tsx";
import type { PreviewLimiter } from "./preview-limiter.ts";

/** How far outside the visible area a tile starts to load. */
export const NEAR_VIEWPORT_MARGIN = "160px";

/**
 * The element's nearest scrolling ancestor: the margin must widen that box, since a margin on
 * the viewport alone does not reach past an inner scroller's clipping.
 */
function scrollingAncestor(element: Element): Element | null {
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const { overflowY } = getComputedStyle(parent);
    if (overflowY === "auto" || overflowY === "scroll") return parent;
  }
  return null;
}

/** True once the element has come within the margin of the visible area; observed once. */
export function useNearViewport(ref: RefObject<Element | null>): boolean {
  const [near, setNear] = useState(() => typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const element = ref.current;
    if (near || !element) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) {
          observer.disconnect();
          setNear(true);
        }
      },
      { root: scrollingAncestor(element), rootMargin: NEAR_VIEWPORT_MARGIN },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [near, ref]);
  return near;
}

export type PreviewState = { readonly kind: "waiting" } | { readonly kind: "ready"; readonly url: string } | { readonly kind: "failed" };

/**
 * The tile's preview, fetched once through the limiter; abandoned when the tile goes away.
 * `retry` starts one more fetch after a failure.
 */
export function usePreview(attachmentId: string, enabled: boolean, limiter: PreviewLimiter): PreviewState & { readonly retry: () => void } {
  const adapter = useAttachmentAdapter();
  const [state, setState] = useState<PreviewState>({ kind: "waiting" });
  const [attempt, setAttempt] = useState(0);
  const started = useRef(-1);
  useEffect(() => {
    if (!enabled || started.current === attempt) return;
    started.current = attempt;
    const controller = new AbortController();
    let settled = false;
    limiter
      .run(() => adapter.getAttachmentPreviewUrl(attachmentId, controller.signal), controller.signal)
      .then(
        (url) => {
          settled = true;
          if (!controller.signal.aborted) setState({ kind: "ready", url });
        },
        () => {
          settled = true;
          if (!controller.signal.aborted) setState({ kind: "failed" });
        },
      );
    return () => {
      // A remount (as in development's double effects) may try again; a settled fetch is final.
      if (!settled) started.current = -1;
      controller.abort();
    };
  }, [adapter, attachmentId, enabled, limiter, attempt]);
  const retry = useCallback(() => {
    setState({ kind: "waiting" });
    setAttempt((value) => value + 1);
  }, []);
  return { ...state, retry };
}

export function useDownload(attachment: AttachmentRecord) {
  const adapter = useAttachmentAdapter();
  const [state, setState] = useState<"idle" | "running" | "failed">("idle");
  const start = useCallback(() => {
    setState("running");
    adapter.downloadAttachment(attachment).then(
      () => setState("idle"),
      () => setState("failed"),
    );
  }, [adapter, attachment]);
  return { state, start };
}
