// The run view's hook over releaseFocusWithin (release-focus.ts).
import { useLayoutEffect, type RefObject } from "react";

import { releaseFocusWithin } from "./release-focus.ts";

/** On unmount, while the view is still in the page, releases the focus held inside it. */
export function useReleaseFocusOnUnmount(root: RefObject<Element | null>): void {
  useLayoutEffect(() => {
    const element = root.current;
    return () => releaseFocusWithin(element);
  }, [root]);
}
