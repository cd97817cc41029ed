import { QueryClientProvider } from "@tanstack/react-query";
import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";

import type { DashboardApiClient } from "../api/index.ts";
import { AppSession, type AppSessionSnapshot } from "./app-session.ts";
import { pageAppSessionOptions } from "./page-sign-in.ts";

export interface AppContextValue extends AppSessionSnapshot {
  readonly signIn: () => Promise<void>;
  readonly endSession: () => Promise<void>;
  readonly dismissError: () => void;
  readonly consumePendingRoute: () => void;
}

const AppContext = createContext<AppContextValue | null>(null);

export interface AppProviderProps {
  readonly children?: ReactNode;
  /** The page's own sign-in state unless a test passes its own. */
  readonly model?: AppSession;
}

/** The page's top provider: the sign-in state, the backend for it and the server-state cache. */
export function AppProvider({ children, model: given }: AppProviderProps) {
  const [model] = useState(() => given ?? new AppSession(pageAppSessionOptions()));
  useEffect(() => model.start(), [model]);
  const snapshot = useSyncExternalStore(model.subscribe, () => model.snapshot);
  const value = useMemo<AppContextValue>(
    () => ({
      ...snapshot,
      signIn: model.signIn,
      endSession: model.endSession,
      dismissError: model.dismissError,
      consumePendingRoute: model.consumePendingRoute,
    }),
    [model, snapshot],
  );
  return (
    <QueryClientProvider client={model.queryClient}>
      <AppContext.Provider value={value}>{children}</AppContext.Provider>
    </QueryClientProvider>
  );
}

export function useApp(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error("useApp must be used inside AppProvider");
  return value;
}

export function useBackend(): DashboardApiClient {
  const backend = useContext(AppContext)?.backend;
  if (!backend) throw new Error("useBackend requires an active session");
  return backend;
}
