// The keyboard-shortcut sheet's triggers; the sheet's code loads the first time it opens.
import { lazy, Suspense, useCallback, useEffect, useState } from "react";

import { useKeyboardShortcuts } from "../../ui/index.ts";

export const KEYBOARD_SHORTCUTS_EVENT = "mzx:keyboard-shortcuts";

const ShortcutSheetDialog = lazy(() => import("./ShortcutSheetDialog.tsx"));

/** The "Keyboard shortcuts" dialog: from the menu, the account menu or "?" outside a text field. */
export function ShortcutSheet() {
  const [open, setOpen] = useState(false);
  // Kept mounted once loaded, so the dialog can animate closed.
  const [wanted, setWanted] = useState(false);
  const show = useCallback(() => {
    setWanted(true);
    setOpen(true);
  }, []);
  useEffect(() => {
    window.addEventListener(KEYBOARD_SHORTCUTS_EVENT, show);
    return () => window.removeEventListener(KEYBOARD_SHORTCUTS_EVENT, show);
  }, [show]);
  useKeyboardShortcuts([{ spec: { code: "Slash", shift: true }, handler: show }]);
  if (!wanted) return null;
  return (
    <Suspense fallback={null}>
      <ShortcutSheetDialog open={open} onOpenChange={setOpen} />
    </Suspense>
  );
}
