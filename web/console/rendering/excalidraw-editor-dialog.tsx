// The sketch editor: the scene in a large dialog; edits stay in the dialog, "Copy scene" puts its
// JSON on the clipboard. Loaded only when a sketch is opened for editing.
import "@excalidraw/excalidraw/index.css";

import { Excalidraw, serializeAsJSON } from "@excalidraw/excalidraw";
import { useEffect, useMemo, useState } from "react";

import { toast } from "../../frame/toasts/toast.ts";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, tryCopyToClipboard } from "../../ui/index.ts";
import type { PageTheme } from "./code-theme.ts";
import { editorToasts } from "./editor-toasts.ts";
import type { SketchScene } from "./figure-input.ts";
import { loadExcalidraw } from "./sketch-runtime.ts";

type Api = Parameters<NonNullable<Parameters<typeof Excalidraw>[0]["excalidrawAPI"]>>[0];

const notices = editorToasts(toast);

export default function SketchEditorDialog({ scene, theme, onClose }: { scene: SketchScene; theme: PageTheme; onClose: () => void }) {
  const [api, setApi] = useState<Api | null>(null);
  const [excalidraw, setExcalidraw] = useState<Awaited<ReturnType<typeof loadExcalidraw>> | null>(null);
  useEffect(() => {
    let current = true;
    loadExcalidraw().then((library) => current && setExcalidraw(library), () => {});
    return () => {
      current = false;
    };
  }, []);
  const initialData = useMemo(() => {
    if (!excalidraw) return null;
    const converted = excalidraw.convertToExcalidrawElements(scene.elements as never, { regenerateIds: false });
    return {
      elements: excalidraw.restoreElements(converted, null),
      appState: { viewBackgroundColor: scene.background ?? "transparent", theme: theme === "dark" ? "dark" : "light" },
      scrollToContent: true,
    } as const;
  }, [excalidraw, scene, theme]);

  const copyScene = async () => {
    if (!api) return;
    const json = serializeAsJSON(api.getSceneElements(), api.getAppState(), api.getFiles(), "local");
    if (await tryCopyToClipboard(json)) notices.success("Scene copied");
    else notices.error("Scene couldn't be copied");
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="h-[85vh] max-w-[90vw] sm:max-w-[90vw]">
        <DialogHeader>
          <DialogTitle>Sketch</DialogTitle>
          <DialogDescription>Edits stay in this window</DialogDescription>
        </DialogHeader>
        <div className="flex justify-end">
          <button type="button" className="rounded-md border border-border px-2 py-1 text-xs disabled:opacity-50" disabled={!api} onClick={copyScene}>
            Copy scene
          </button>
        </div>
        <div className="min-h-0 flex-1">
          {initialData && (
            <Excalidraw
              initialData={initialData as never}
              theme={theme === "dark" ? "dark" : "light"}
              excalidrawAPI={setApi}
              UIOptions={{ canvasActions: { loadScene: false }, tools: { image: false } }}
              validateEmbeddable
            />
          )}
        </div>
      </DialogContent>
    </Dialog>
  );
}
