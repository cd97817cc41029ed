// The "Terminal" tab of a run: up to eight shells in the run's sandbox, each in its own tab.
import { useCallback, useEffect, useMemo, useState } from "react";

import type { RunStatusWord } from "../../api/models/page-records.ts";
import { Button } from "../../ui/components/button";
import type { AttachSocketFactory } from "../chat/acp-client-options.ts";
import type { WatchedRunStatus } from "../session/reconnect-watchdog.ts";
import { loadTerminalLibrary, type CreateEmulator } from "./terminal-emulator.ts";
import type { TerminalAttachSessionApi } from "./terminal-attach-session-api.ts";
import { RECOVERABLE_CODES } from "./terminal-overlay.ts";
import { initialTerminalSettings, type TerminalSettingsValue } from "./terminal-settings.ts";
import type { TerminalAttachStatus } from "./terminal-status.ts";
import {
  addTerminalTab,
  closeTerminalTab,
  initialTerminalTabs,
  selectTerminalTab,
  setTerminalStatus,
  TAB_LIMIT_TITLE,
  tabsFull,
} from "./terminal-tabs-model.ts";
import { TerminalSettings } from "./TerminalSettings.tsx";
import { TerminalView, type LibraryState } from "./TerminalView.tsx";
import "./terminal.css";

export interface TerminalRun {
  readonly id: string;
  readonly status: RunStatusWord;
  readonly regionCode?: string;
}

/** What the panel needs of the page; tests pass stand-ins. */
export interface TerminalServices {
  /** The terminal attach-session API at a region's origin; throws for an unknown region. */
  attachSessionApi(region: string): TerminalAttachSessionApi;
  /** Opens a link through the shell's validated opener. */
  openExternalUrl(url: string): Promise<unknown>;
  readonly loadLibrary?: () => Promise<CreateEmulator>;
  readonly webSocketFactory?: AttachSocketFactory;
  readonly allowInsecureLocalhost?: boolean;
  /** Reads the run (its `status` above all) for the recovery watch; a failed read gives nothing. */
  readonly fetchRunStatus?: (runId: string) => Promise<WatchedRunStatus | null | undefined>;
}

export interface TerminalPanelProps {
  readonly run: TerminalRun;
  readonly projectRegion?: string;
  readonly services: TerminalServices;
}

const LIVE_STATUSES: ReadonlySet<RunStatusWord> = new Set(["queued", "provisioning", "running", "pausing", "cancelling"]);

const DOT_CLASS: Record<string, string> = {
  connected: "bg-success",
  error: "bg-destructive",
  closed: "bg-muted-foreground",
};

function EmptyState({ title, description, children }: { title: string; description: string; children?: React.ReactNode }) {
  return (
    <div data-slot="terminal-empty" className="flex h-full flex-col items-center justify-center gap-2 p-6 text-center text-sm">
      <div className="font-medium">{title}</div>
      <div className="text-muted-foreground">{description}</div>
      {children}
    </div>
  );
}

export function TerminalPanel({ run, projectRegion, services }: TerminalPanelProps) {
  const region = run.regionCode || projectRegion || "";
  const api = useMemo((): { api: TerminalAttachSessionApi } | { error: string } => {
    try {
      return { api: services.attachSessionApi(region) };
    } catch (error) {
      return { error: error instanceof Error ? error.message : String(error) };
    }
  }, [services, region]);

  if ("error" in api) {
    return (
      <div role="alert" className="m-3 rounded-md border border-destructive/40 p-3 text-sm text-destructive">
        {api.error}
      </div>
    );
  }
  if (run.status === "paused") return <EmptyState title="The session is paused" description="Resume it to open a terminal in its sandbox." />;
  if (!LIVE_STATUSES.has(run.status)) return <EmptyState title="The session has ended" description="Its sandbox is gone, so there is no terminal to open." />;
  return <TerminalTabs runId={run.id} attachSessions={api.api} services={services} />;
}

interface TerminalTabsProps {
  readonly runId: string;
  readonly attachSessions: TerminalAttachSessionApi;
  readonly services: TerminalServices;
}

export function TerminalTabs({ runId, attachSessions, services }: TerminalTabsProps) {
  const [state, setState] = useState(initialTerminalTabs);
  const [settings, setSettings] = useState<TerminalSettingsValue>(initialTerminalSettings);
  const [library, setLibrary] = useState<LibraryState>({ kind: "loading" });

  useEffect(() => {
    let current = true;
    (services.loadLibrary ?? loadTerminalLibrary)().then(
      (create) => current && setLibrary({ kind: "ready", create }),
      () => current && setLibrary({ kind: "failed" }),
    );
    return () => {
      current = false;
    };
  }, [services]);

  const onStatus = useCallback((shell: number, status: TerminalAttachStatus) => setState((previous) => setTerminalStatus(previous, shell, status)), []);
  const openLink = useCallback(
    (url: string) => {
      void services.openExternalUrl(url).catch(() => {});
    },
    [services],
  );
  const recoverable = useCallback((status: TerminalAttachStatus) => RECOVERABLE_CODES.has(status.code), []);
  const full = tabsFull(state);
  const newTerminal = (
    <Button size="xs" variant="ghost" disabled={full} title={full ? TAB_LIMIT_TITLE : undefined} onClick={() => setState(addTerminalTab)}>
      New terminal
    </Button>
  );

  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="flex items-center gap-1 border-b border-border px-2">
        <div role="tablist" aria-label="Terminals" className="flex min-w-0 flex-1 items-center gap-1 overflow-x-auto">
          {state.tabs.map((tab) => {
            const phase = state.statuses[tab.shell]?.phase ?? "idle";
            const selected = state.selected === tab.shell;
            return (
              <div key={tab.shell} className={`flex items-center rounded-t px-1 ${selected ? "bg-muted" : ""}`}>
                <button
                  type="button"
                  role="tab"
                  aria-selected={selected}
                  data-shell={tab.shell}
                  className="flex items-center gap-1.5 px-1 py-1 text-xs"
                  onClick={() => setState((previous) => selectTerminalTab(previous, tab.shell))}
                >
                  <span aria-hidden="true" data-phase={phase} className={`size-1.5 rounded-full ${DOT_CLASS[phase] ?? "bg-warning"}`} />
                  {tab.name}
                </button>
                <button
                  type="button"
                  aria-label={`Close ${tab.name}`}
                  className="px-1 text-xs text-muted-foreground"
                  onClick={() => setState((previous) => closeTerminalTab(previous, tab.shell))}
                >
                  ×
                </button>
              </div>
            );
          })}
        </div>
        {state.tabs.length > 0 ? newTerminal : null}
        <TerminalSettings value={settings} onChange={setSettings} />
      </div>
      <div className="relative min-h-0 flex-1">
        {state.tabs.length === 0 ? (
          <EmptyState title="No terminals open" description="Open a terminal to run commands in this sandbox.">
            {newTerminal}
          </EmptyState>
        ) : (
          state.tabs.map((tab) => (
            <TerminalView
              key={tab.shell}
              runId={runId}
              shell={tab.shell}
              active={state.selected === tab.shell}
              attachSessions={attachSessions}
              library={library}
              settings={settings}
              onStatus={onStatus}
              openLink={openLink}
              recoverable={recoverable}
              {...(services.fetchRunStatus ? { fetchRunStatus: services.fetchRunStatus } : {})}
              {...(services.webSocketFactory ? { webSocketFactory: services.webSocketFactory } : {})}
              {...(services.allowInsecureLocalhost ? { allowInsecureLocalhost: true } : {})}
            />
          ))
        )}
      </div>
    </div>
  );
}
