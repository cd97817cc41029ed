// The font settings of every open shell, behind one popover.
import { useId, useState } from "react";

import { Button } from "../../ui/components/button";
import { FONT_SIZE_RANGE, LINE_HEIGHT_RANGE, storeScreenReader, type TerminalSettingsValue } from "./terminal-settings.ts";

export interface TerminalSettingsProps {
  readonly value: TerminalSettingsValue;
  readonly onChange: (value: TerminalSettingsValue) => void;
}

interface RangeSettingProps {
  readonly label: string;
  readonly shown: string;
  readonly range: { readonly min: number; readonly max: number; readonly step: number };
  readonly value: number;
  readonly onChange: (value: number) => void;
}

function RangeSetting({ label, shown, range, value, onChange }: RangeSettingProps) {
  return (
    <label className="flex flex-col gap-1">
      <span className="flex justify-between">
        <span>{label}</span>
        <span>{shown}</span>
      </span>
      <input
        type="range"
        aria-label={label}
        min={range.min}
        max={range.max}
        step={range.step}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
      />
    </label>
  );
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
          <RangeSetting
            label="Font size"
            shown={`${value.fontSize}px`}
            range={FONT_SIZE_RANGE}
            value={value.fontSize}
            onChange={(fontSize) => onChange({ ...value, fontSize })}
          />
          <RangeSetting
            label="Line height"
            shown={value.lineHeight.toFixed(2)}
            range={LINE_HEIGHT_RANGE}
            value={value.lineHeight}
            onChange={(lineHeight) => onChange({ ...value, lineHeight })}
          />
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
