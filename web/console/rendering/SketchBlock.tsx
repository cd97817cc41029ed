// A fenced "excalidraw" block, with an editor dialog that opens on demand.
import { IconPencil } from "@tabler/icons-react";
import { lazy, Suspense, useEffect, useMemo, useState } from "react";
import type { CustomRendererProps } from "streamdown";

import { pageTheme, subscribePageTheme } from "./code-theme.ts";
import { headerButton } from "./CodeBlock.tsx";
import { checkSketchScene } from "./figure-input.ts";
import { FigureBlock } from "./FigureBlock.tsx";
import { renderSketch } from "./sketch-runtime.ts";

const SketchEditorDialog = lazy(() => import("./excalidraw-editor-dialog.tsx"));

export function usePageTheme() {
  const [theme, setTheme] = useState(pageTheme);
  useEffect(() => subscribePageTheme(setTheme), []);
  return theme;
}

export function SketchBlock({ code, language, isIncomplete }: CustomRendererProps) {
  const theme = usePageTheme();
  const [editing, setEditing] = useState(false);
  const checked = useMemo(() => (isIncomplete || !code.trim() ? null : checkSketchScene(code)), [code, isIncomplete]);
  const render = useMemo(() => (checked?.ok ? () => renderSketch(checked.value, theme) : null), [checked, theme]);
  const edit = (
    <button type="button" className={headerButton} aria-label="Edit sketch" title="Edit sketch" onClick={() => setEditing(true)}>
      <IconPencil aria-hidden className="size-3.5" />
    </button>
  );
  return (
    <>
      <FigureBlock
        code={code}
        language={language}
        isIncomplete={isIncomplete}
        kind="sketch"
        inputKey={checked?.ok ? `${theme}\n${code}` : null}
        render={render}
        actions={edit}
      />
      {editing && checked?.ok && (
        <Suspense fallback={null}>
          <SketchEditorDialog scene={checked.value} theme={theme} onClose={() => setEditing(false)} />
        </Suspense>
      )}
    </>
  );
}
