// One shell: its client, its emulator, the toolbar, search and the overlay over the viewport.
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";

import { Button } from "../../ui/components/button";
import { platformWords } from "../../frame/platform-words.ts";
import { copyToClipboard } from "../../ui/lib/clipboard";
import type { AttachSocketFactory } from "../chat/acp-client-options.ts";
import { ReconnectWatchdog, type WatchedRunStatus } from "../session/reconnect-watchdog.ts";
import { premintedAttachSessions } from "./preminted-attach-sessions.ts";
import { TerminalAttachClient } from "./terminal-attach-client.ts";
import type { TerminalAttachSessionApi } from "./terminal-attach-session-api.ts";
import { terminalFontFamily, type CreateEmulator, type TerminalEmulator } from "./terminal-emulator.ts";
import { CopyPressGate } from "./terminal-links.ts";
import { TerminalOutputWriter } from "./terminal-output-writer.ts";
import { TerminalOverlay } from "./TerminalOverlay.tsx";
import { RENDERER_UNAVAILABLE, statusChip } from "./terminal-overlay.ts";
import type { TerminalSettingsValue } from "./terminal-settings.ts";
import type { TerminalAttachStatus } from "./terminal-status.ts";
import { readTerminalTheme, watchTheme } from "./terminal-theme.ts";

export const RECONNECTED_NOTICE = "\x1B[33m[Mirtolex]\x1B[0m Reconnected.";

export type LibraryState = { readonly kind: "loading" } | { readonly kind: "ready"; readonly create: CreateEmulator } | { readonly kind: "failed" };

export interface TerminalViewProps {
  readonly runId: string;
  readonly shell: number;
  readonly active: boolean;
  readonly attachSessions: TerminalAttachSessionApi;
  readonly library: LibraryState;
  readonly settings: TerminalSettingsValue;
  readonly onStatus: (shell: number, status: TerminalAttachStatus) => void;
  readonly openLink: (url: string) => void;
  readonly webSocketFactory?: AttachSocketFactory;
  readonly allowInsecureLocalhost?: boolean;
  /** Reads the run's status for the recovery watch; a failed read gives nothing. */
  readonly fetchRunStatus?: (runId: string) => Promise<WatchedRunStatus | null | undefined>;
  readonly recoverable: (status: TerminalAttachStatus) => boolean;
}

const IDLE: TerminalAttachStatus = { phase: "idle", attempt: 0, message: "Terminal is ready to connect." };
const CHIP_TEXT = { live: "live", closed: "closed", reconnecting: "reconnecting" } as const;

const isMac = () => /mac/i.test(globalThis.navigator?.platform ?? "");
const online = () => globalThis.navigator?.onLine ?? true;

async function readClipboard(): Promise<string> {
  try {
    return (await globalThis.navigator?.clipboard?.readText()) ?? "";
  } catch {
    return "";
  }
}

export function TerminalView(props: TerminalViewProps) {
  const { runId, shell, active, library, settings } = props;
  const hostRef = useRef<HTMLDivElement>(null);
  const viewportRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const emulatorRef = useRef<TerminalEmulator | null>(null);
  const clientRef = useRef<TerminalAttachClient | null>(null);
  const watchdogRef = useRef<ReconnectWatchdog | null>(null);
  const premintRef = useRef<TerminalAttachSessionApi | null>(null);
  const [copyPresses] = useState(() => new CopyPressGate());
  const propsRef = useRef(props);
  propsRef.current = props;

  const [status, setStatus] = useState<TerminalAttachStatus>(IDLE);
  const [everConnected, setEverConnected] = useState(false);
  const [size, setSize] = useState({ cols: 0, rows: 0 });
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchTerm, setSearchTerm] = useState("");
  const [announcement, setAnnouncement] = useState("");
  const rendererFailed = library.kind === "failed";

  // The credential is minted while the library still loads.
  useEffect(() => {
    premintRef.current ??= premintedAttachSessions(propsRef.current.attachSessions, runId, online());
  }, [runId]);

  useEffect(() => {
    if (library.kind === "failed") {
      setStatus(RENDERER_UNAVAILABLE);
      propsRef.current.onStatus(shell, RENDERER_UNAVAILABLE);
    }
    if (library.kind !== "ready" || !hostRef.current) return;
    const current = propsRef.current;
    const emulator = library.create({
      host: hostRef.current,
      settings: current.settings,
      theme: readTerminalTheme(),
      fontFamily: terminalFontFamily(),
      macOptionIsMeta: isMac(),
      openLink: current.openLink,
      writeClipboard: (text) => (copyPresses.take() ? copyToClipboard(text) : undefined),
    });
    emulatorRef.current = emulator;
    const { terminal } = emulator;
    emulator.fit();
    setSize({ cols: terminal.cols, rows: terminal.rows });

    const output = new TerminalOutputWriter(terminal);
    let connectedOnce = false;
    const client = new TerminalAttachClient({
      runId,
      shell,
      attachSessions: premintRef.current ?? premintedAttachSessions(current.attachSessions, runId, online()),
      initialSize: { cols: terminal.cols, rows: terminal.rows },
      isOnline: online(),
      allowInsecureLocalhost: current.allowInsecureLocalhost === true,
      ...(current.webSocketFactory ? { webSocketFactory: current.webSocketFactory } : {}),
      callbacks: {
        onStatus: (next) => {
          setStatus(next);
          propsRef.current.onStatus(shell, next);
          if (next.phase === "connected" && !connectedOnce) {
            connectedOnce = true;
            setEverConnected(true);
            terminal.focus();
          }
        },
        onData: (bytes) => output.write(bytes),
        onResync: () => {
          output.clear();
          terminal.reset();
          output.writeText(RECONNECTED_NOTICE);
        },
      },
    });
    clientRef.current = client;
    const fetchRunStatus = current.fetchRunStatus;
    const watchdog = fetchRunStatus
      ? new ReconnectWatchdog({
          runId,
          phase: client.status.phase,
          enabled: false,
          reconnect: () => {
            client.reconnectNow();
            return true;
          },
          fetchStatus: async (id) => (await fetchRunStatus(id).catch(() => undefined)) ?? undefined,
          onStatus: () => {},
        })
      : null;
    watchdogRef.current = watchdog;

    const subscriptions = [
      terminal.onData((text) => client.sendInput(text)),
      terminal.onResize(({ cols, rows }) => {
        client.resize(cols, rows);
        setSize({ cols, rows });
      }),
    ];
    terminal.attachCustomKeyEventHandler((event) => {
      if (event.type !== "keydown") return true;
      const command = event.ctrlKey || event.metaKey;
      const key = event.key.toLowerCase();
      if (command && key === "f") {
        event.preventDefault();
        setSearchOpen(true);
        queueMicrotask(() => searchRef.current?.focus());
        return false;
      }
      if (command && key === "c") copyPresses.notePress();
      if (command && key === "c" && terminal.hasSelection()) {
        event.preventDefault();
        void copyToClipboard(terminal.getSelection()).catch(() => {});
        return false;
      }
      if (command && key === "v") {
        event.preventDefault();
        void readClipboard().then((text) => text && terminal.paste(text));
        return false;
      }
      if (event.key === "Escape") event.preventDefault();
      return true;
    });

    let frame = 0;
    const observer = new ResizeObserver(() => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => emulator.fit());
    });
    if (viewportRef.current) observer.observe(viewportRef.current);
    const stopTheme = watchTheme(() => {
      terminal.options.theme = readTerminalTheme();
    });
    const goOnline = () => client.setOnline(true);
    const goOffline = () => client.setOnline(false);
    window.addEventListener("online", goOnline);
    window.addEventListener("offline", goOffline);
    client.start();

    return () => {
      window.removeEventListener("online", goOnline);
      window.removeEventListener("offline", goOffline);
      cancelAnimationFrame(frame);
      observer.disconnect();
      stopTheme();
      for (const subscription of subscriptions) subscription.dispose();
      watchdog?.dispose();
      watchdogRef.current = null;
      client.dispose();
      output.dispose();
      emulator.dispose();
      clientRef.current = null;
      emulatorRef.current = null;
    };
  }, [library, runId, shell]);

  // Font and reader settings apply to every open shell.
  useEffect(() => {
    const emulator = emulatorRef.current;
    if (!emulator) return;
    emulator.terminal.options.fontSize = settings.fontSize;
    emulator.terminal.options.lineHeight = settings.lineHeight;
    emulator.terminal.options.screenReaderMode = settings.screenReader;
    emulator.fit();
  }, [settings]);

  useEffect(() => {
    if (!active) return;
    const emulator = emulatorRef.current;
    emulator?.fit();
    emulator?.terminal.focus();
  }, [active]);

  // After a failure the run's own recovery can cure, the run is watched and the shell comes back.
  const watched = !rendererFailed && status.phase === "error" && props.recoverable(status);
  useEffect(() => {
    watchdogRef.current?.setPhase(status.phase);
    watchdogRef.current?.setEnabled(watched);
  }, [status, watched]);

  const reconnect = () => clientRef.current?.reconnectNow();
  const closeSearch = () => {
    setSearchOpen(false);
    emulatorRef.current?.search.clear();
    emulatorRef.current?.terminal.focus();
  };
  const onSearchKey = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      if (event.shiftKey) emulatorRef.current?.search.findPrevious(searchTerm);
      else emulatorRef.current?.search.findNext(searchTerm);
    } else if (event.key === "Escape") {
      event.preventDefault();
      closeSearch();
    }
  };
  const copySelection = async () => {
    copyPresses.notePress();
    const text = emulatorRef.current?.terminal.getSelection() ?? "";
    if (!text) return;
    try {
      await copyToClipboard(text);
      setAnnouncement("Copied to clipboard");
    } catch {
      // The toolbar says nothing when the clipboard refuses.
    }
  };
  const paste = async () => {
    const text = await readClipboard();
    if (text) emulatorRef.current?.terminal.paste(text);
  };
  const chip = statusChip(status);

  return (
    <div
      className={`mzx-terminal absolute inset-0 flex min-h-0 flex-col ${active ? "" : "invisible pointer-events-none"}`}
      aria-hidden={!active}
      data-shell={shell}
      data-phase={status.phase}
      data-code={status.code}
      data-message={status.message}
    >
      <div role="toolbar" aria-label="Terminal tools" className="flex items-center gap-1 border-b border-border px-2 py-1 text-xs">
        <span data-slot="terminal-status" data-chip={chip} title={status.message} className={chip === "reconnecting" ? "animate-pulse rounded px-1.5 text-muted-foreground" : "rounded px-1.5 text-muted-foreground"}>
          {CHIP_TEXT[chip]}
        </span>
        <span className="flex-1" />
        <Button size="xs" variant="ghost" aria-label="Search terminal" title={platformWords().terminalSearchTitle} onClick={() => {
          setSearchOpen(true);
          queueMicrotask(() => searchRef.current?.focus());
        }}>
          Search
        </Button>
        <Button size="xs" variant="ghost" aria-label="Copy terminal selection" title="Copy selection" onClick={() => void copySelection()}>
          Copy
        </Button>
        <Button size="xs" variant="ghost" onClick={() => void paste()}>
          Paste
        </Button>
        <Button size="xs" variant="ghost" onClick={() => emulatorRef.current?.terminal.clear()}>
          Clear
        </Button>
        <Button size="xs" variant="ghost" aria-label="Reconnect terminal" onClick={reconnect}>
          Reconnect
        </Button>
      </div>
      {searchOpen ? (
        <div role="search" className="flex items-center gap-1 border-b border-border px-2 py-1 text-xs">
          <input
            ref={searchRef}
            aria-label="Find in terminal"
            placeholder="Find in terminal"
            className="h-6 flex-1 rounded border border-input bg-background px-2"
            value={searchTerm}
            onChange={(event) => {
              setSearchTerm(event.target.value);
              emulatorRef.current?.search.findNext(event.target.value, true);
            }}
            onKeyDown={onSearchKey}
          />
          <Button size="icon-xs" variant="ghost" aria-label="Previous search result" onClick={() => emulatorRef.current?.search.findPrevious(searchTerm)}>
            ↑
          </Button>
          <Button size="icon-xs" variant="ghost" aria-label="Next search result" onClick={() => emulatorRef.current?.search.findNext(searchTerm)}>
            ↓
          </Button>
          <Button size="icon-xs" variant="ghost" aria-label="Close terminal search" onClick={closeSearch}>
            ×
          </Button>
        </div>
      ) : null}
      <div ref={viewportRef} className="mzx-terminal__viewport relative min-h-0 flex-1">
        <div ref={hostRef} className="mzx-terminal__host isolate h-full w-full" />
        <TerminalOverlay status={status} everConnected={everConnected} rendererFailed={rendererFailed} onReconnect={reconnect} />
      </div>
      <div className="flex items-center gap-1 border-t border-border px-2 py-0.5 text-[11px] text-muted-foreground">
        <span>size</span>
        <span data-slot="terminal-size">{`${size.cols}×${size.rows}`}</span>
      </div>
      <div aria-live="polite" className="sr-only">
        {announcement}
      </div>
    </div>
  );
}
