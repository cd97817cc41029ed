// The terminal emulator and its add-ons, loaded on demand so the first page load stays small.
import type { Terminal } from "@xterm/xterm";

import { isHttpsLink } from "./terminal-links.ts";
import type { TerminalSettingsValue } from "./terminal-settings.ts";
import type { TerminalTheme } from "./terminal-theme.ts";

export const FONT_FALLBACKS = "'JetBrains Mono', 'Cascadia Code', 'Fira Code', 'SFMono-Regular', Consolas, 'Liberation Mono', monospace";

export interface TerminalSearch {
  findNext(term: string, incremental?: boolean): boolean;
  findPrevious(term: string): boolean;
  clear(): void;
}

export interface TerminalEmulator {
  readonly terminal: Terminal;
  readonly search: TerminalSearch;
  /** Whether the WebGL renderer draws; false means the DOM renderer does. */
  readonly webglActive: () => boolean;
  fit(): void;
  dispose(): void;
}

export interface EmulatorOptions {
  readonly host: HTMLElement;
  readonly settings: TerminalSettingsValue;
  readonly theme: TerminalTheme;
  readonly fontFamily: string;
  readonly macOptionIsMeta: boolean;
  /** Opens an https link the user clicked. */
  readonly openLink: (url: string) => void;
  /** Takes what a program in the terminal asks to put on the system clipboard. */
  readonly writeClipboard: (text: string) => void | Promise<void>;
}

export type CreateEmulator = (options: EmulatorOptions) => TerminalEmulator;

/** The font stack: the page's mono face first, then faces with ligatures. */
export function terminalFontFamily(root: HTMLElement = globalThis.document.documentElement): string {
  const mono = getComputedStyle(root).getPropertyValue("--font-mono").trim();
  return mono ? `${mono}, ${FONT_FALLBACKS}` : FONT_FALLBACKS;
}

/** Loads the library and its add-ons; rejects when any part cannot load. */
export async function loadTerminalLibrary(): Promise<CreateEmulator> {
  const [{ Terminal }, { FitAddon }, { SearchAddon }, { WebLinksAddon }, { Unicode11Addon }, { ClipboardAddon }, { WebglAddon }] =
    await Promise.all([
      import("@xterm/xterm"),
      import("@xterm/addon-fit"),
      import("@xterm/addon-search"),
      import("@xterm/addon-web-links"),
      import("@xterm/addon-unicode11"),
      import("@xterm/addon-clipboard"),
      import("@xterm/addon-webgl"),
      import("@xterm/xterm/css/xterm.css"),
    ]);

  return (options) => {
    // Plain URLs and the program's own hyperlinks alike: the default handlers would ask with a
    // dialog and then open a window of the page, which the shell refuses.
    const activate = (event: MouseEvent, uri: string) => {
      event.preventDefault();
      if (isHttpsLink(uri)) options.openLink(uri);
    };
    const terminal = new Terminal({
      allowProposedApi: true,
      cursorBlink: true,
      cursorStyle: "block",
      fontFamily: options.fontFamily,
      fontSize: options.settings.fontSize,
      fontWeight: "400",
      fontWeightBold: "700",
      letterSpacing: 0,
      lineHeight: options.settings.lineHeight,
      macOptionIsMeta: options.macOptionIsMeta,
      minimumContrastRatio: 1,
      rightClickSelectsWord: true,
      screenReaderMode: options.settings.screenReader,
      scrollback: 10_000,
      scrollOnUserInput: true,
      smoothScrollDuration: 80,
      theme: options.theme,
      linkHandler: { activate, allowNonHttpProtocols: false },
    });
    const fit = new FitAddon();
    const search = new SearchAddon();
    terminal.loadAddon(fit);
    terminal.loadAddon(search);
    terminal.loadAddon(new WebLinksAddon(activate));
    terminal.loadAddon(new Unicode11Addon());
    terminal.unicode.activeVersion = "11";
    // Programs may write to the clipboard; reading it back would leak it to whatever runs there.
    terminal.loadAddon(
      new ClipboardAddon(undefined, {
        readText: () => "",
        writeText: (_selection, text) => options.writeClipboard(text),
      }),
    );
    terminal.open(options.host);
    terminal.textarea?.setAttribute("autocomplete", "off");

    let webgl: InstanceType<typeof WebglAddon> | undefined;
    try {
      webgl = new WebglAddon();
      const loaded = webgl;
      loaded.onContextLoss(() => {
        loaded.dispose();
        if (webgl === loaded) webgl = undefined;
      });
      terminal.loadAddon(loaded);
    } catch {
      // Without WebGL the DOM renderer draws.
      webgl?.dispose();
      webgl = undefined;
    }

    return {
      terminal,
      search: {
        findNext: (term, incremental = false) => search.findNext(term, { incremental }),
        findPrevious: (term) => search.findPrevious(term),
        clear: () => search.clearDecorations(),
      },
      webglActive: () => webgl !== undefined,
      fit: () => {
        try {
          fit.fit();
        } catch {
          // A hidden host has no size to fit to.
        }
      },
      dispose: () => terminal.dispose(),
    };
  };
}
