// The font settings of every open shell, behind one popover.
import { useId, useState } from "react";

import { Button } from "../../ui/components/button";
import { FONT_SIZE_RANGE, LINE_HEIGHT_RANGE, storeScreenReader, type TerminalSettingsValue } from "./terminal-settings.ts";

export interface TerminalSettingsProps {
  readonly value: TerminalSettingsValue;
  readonly onChange: (value: TerminalSettingsValue) => void;
}

export function TerminalSettings({ value, onChange }: TerminalSettingsProps) {
  const [open, setOpen] = useState(false);
  const id = useId();
  return (
    <div className="relative">
      <Button size="xs" variant="ghost" aria-label="Terminal font settings" aria-expanded={open} aria-controls={id} onClick={() => setOpen(!open)}>
        Aa
      </Button>
      {open ? (
        <div id={id} role="dialog" aria-label="Terminal font settings" className="absolute end-0 top-full z-20 mt-1 flex w-64 flex-col gap-3 rounded-md border border-border bg-popover p-3 text-xs shadow-md">
          <div className="text-sm font-medium">Terminal type</div>
          <p className="text-muted-foreground">Uses the app mono face with JetBrains Mono, Cascadia Code, and Fira Code ligature-capable fallbacks.</p>
          <label className="flex flex-col gap-1">
            <span className="flex justify-between">
              <span>Font size</span>
              <span>{`${value.fontSize}px`}</span>
            </span>
            <input
              type="range"
              aria-label="Font size"
              min={FONT_SIZE_RANGE.min}
              max={FONT_SIZE_RANGE.max}
              step={FONT_SIZE_RANGE.step}
              value={value.fontSize}
              onChange={(event) => onChange({ ...value, fontSize: Number(event.target.value) })}
            />
          </label>
          <label className="flex flex-col gap-1">
            <span className="flex justify-between">
              <span>Line height</span>
              <span>{value.lineHeight.toFixed(2)}</span>
            </span>
            <input
              type="range"
              aria-label="Line height"
              min={LINE_HEIGHT_RANGE.min}
              max={LINE_HEIGHT_RANGE.max}
              step={LINE_HEIGHT_RANGE.step}
              value={value.lineHeight}
              onChange={(event) => onChange({ ...value, lineHeight: Number(event.target.value) })}
            />
          </label>
          <label className="flex items-center justify-between">
            <span>Screen reader mode</span>
            <input
              type="checkbox"
              role="switch"
              aria-label="Screen reader mode"
              checked={value.screenReader}
              onChange={(event) => {
                storeScreenReader(event.target.checked);
                onChange({ ...value, screenReader: event.target.checked });
              }}
            />
          </label>
        </div>
      ) : null}
    </div>
  );
}
