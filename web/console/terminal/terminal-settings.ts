export interface TerminalSettingsValue {
  readonly fontSize: number;
  readonly lineHeight: number;
  readonly screenReader: boolean;
}

export const SCREEN_READER_KEY = "mzx.terminal.screenReader";
export const FONT_SIZE_RANGE = { min: 11, max: 18, step: 1, initial: 13 } as const;
export const LINE_HEIGHT_RANGE = { min: 1, max: 1.5, step: 0.02, initial: 1 } as const;

type Storage = Pick<globalThis.Storage, "getItem" | "setItem">;

function pageStorage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

export function readScreenReader(storage: Storage | undefined = pageStorage()): boolean {
  try {
    return storage?.getItem(SCREEN_READER_KEY) === "1";
  } catch {
    return false;
  }
}

export function storeScreenReader(on: boolean, storage: Storage | undefined = pageStorage()): void {
  try {
    storage?.setItem(SCREEN_READER_KEY, on ? "1" : "0");
  } catch {
    // A full or refused storage keeps the setting for this page only.
  }
}

export const initialTerminalSettings = (): TerminalSettingsValue => ({
  fontSize: FONT_SIZE_RANGE.initial,
  lineHeight: LINE_HEIGHT_RANGE.initial,
  screenReader: readScreenReader(),
});
