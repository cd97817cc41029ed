// A test-only page that mounts the real terminal panel against the stand-ins, driven by the
// end-to-end tests through `window.terminalHarness`.
import "../../../web/styles.css";

import { createRoot, type Root } from "react-dom/client";

import type { RunStatusWord } from "../../../web/api/models/page-records.ts";
import { loadTerminalLibrary, type TerminalEmulator } from "../../../web/console/terminal/terminal-emulator.ts";
import { createTerminalAttachSessionApi } from "../../../web/console/terminal/terminal-attach-session-api.ts";
import { TerminalPanel, type TerminalServices } from "../../../web/console/terminal/TerminalPanel.tsx";
import { normaliseColour, rgbForm } from "../../../web/console/terminal/terminal-theme.ts";
import * as terminalBench from "./terminal-bench.ts";

interface MountConfig {
  readonly baseUrl: string;
  readonly runId: string;
  readonly runStatus?: RunStatusWord;
  readonly region?: string;
  readonly allowInsecureLocalhost: boolean;
  readonly failLibrary?: boolean;
}

const emulators: TerminalEmulator[] = [];
const links: string[] = [];
const windowOpens: string[] = [];
const recoveries: string[] = [];
let typed = "";
let root: Root | null = null;

window.open = ((url?: string | URL) => {
  windowOpens.push(String(url));
  return null;
}) as typeof window.open;

function lines(emulator: TerminalEmulator | undefined): string[] {
  const buffer = emulator?.terminal.buffer.active;
  if (!buffer) return [];
  const out: string[] = [];
  for (let index = 0; index < buffer.length; index += 1) out.push(buffer.getLine(index)?.translateToString(true) ?? "");
  while (out.length > 0 && out.at(-1) === "") out.pop();
  return out;
}

const harness = {
  links,
  windowOpens,
  recoveries,
  mount(config: MountConfig) {
    harness.unmount();
    emulators.length = links.length = windowOpens.length = recoveries.length = 0;
    typed = "";
    const services: TerminalServices = {
      attachSessionApi: (region) => {
        if (region === "zz") throw new Error(`Unknown Mirtolex region "${region}". Known regions: us, in.`);
        return createTerminalAttachSessionApi({ baseUrl: config.baseUrl });
      },
      openExternalUrl: async (url) => {
        links.push(url);
        return null;
      },
      loadLibrary: async () => {
        if (config.failLibrary) throw new Error("the library did not load");
        const create = await loadTerminalLibrary();
        return (options) => {
          const emulator = create(options);
          emulators.push(emulator);
          emulator.terminal.onData((data) => {
            typed += data;
          });
          return emulator;
        };
      },
      allowInsecureLocalhost: config.allowInsecureLocalhost,
      fetchRunStatus: async (runId) => {
        recoveries.push(runId);
        return { status: "running" };
      },
    };
    const element = document.getElementById("root");
    if (!element) throw new Error("no root");
    root = createRoot(element);
    root.render(<TerminalPanel run={{ id: config.runId, status: config.runStatus ?? "running", regionCode: config.region ?? "us" }} services={services} />);
  },
  unmount() {
    root?.unmount();
    root = null;
  },
  emulatorCount: () => emulators.length,
  lines: (index = 0) => lines(emulators[index]),
  /** The buffer line shown in the first row of the screen. */
  viewportTop: (index = 0) => emulators[index]?.terminal.buffer.active.viewportY ?? 0,
  selection: (index = 0) => emulators[index]?.terminal.getSelection() ?? "",
  select: (column: number, row: number, length: number, index = 0) => emulators[index]?.terminal.select(column, row, length),
  focus: (index = 0) => emulators[index]?.terminal.focus(),
  /** Everything the emulator passed on as typed, pasted included. */
  typed: () => typed,
  input: (text: string, index = 0) => emulators[index]?.terminal.input(text, true),
  options: (index = 0) => {
    const options = emulators[index]?.terminal.options;
    return options ? { fontSize: options.fontSize, lineHeight: options.lineHeight, screenReaderMode: options.screenReaderMode, fontFamily: options.fontFamily } : null;
  },
  webglActive: (index = 0) => emulators[index]?.webglActive() ?? false,
  write: (text: string, index = 0) => emulators[index]?.terminal.write(text),
  /** Each colour as the theme reads it and as the engine draws it on a canvas. */
  colours: (colours: string[]) =>
    colours.map((colour) => {
      const context = Object.assign(document.createElement("canvas"), { width: 1, height: 1 }).getContext("2d", { willReadFrequently: true });
      if (!context) return [normaliseColour(colour), "no canvas"];
      context.fillStyle = colour;
      context.fillRect(0, 0, 1, 1);
      const [red = 0, green = 0, blue = 0, alpha = 255] = context.getImageData(0, 0, 1, 1).data;
      return [normaliseColour(colour), rgbForm(red, green, blue, alpha / 255)];
    }),
  renderer: (index = 0) => {
    const host = document.querySelectorAll(".mzx-terminal__host")[index];
    return { canvas: host?.querySelectorAll("canvas").length ?? 0, rows: host?.querySelectorAll(".xterm-rows > div").length ?? 0 };
  },
};

(window as unknown as { terminalHarness: typeof harness }).terminalHarness = harness;
(window as unknown as { terminalBench: typeof terminalBench }).terminalBench = terminalBench;
