import { useQueryClient } from "@tanstack/react-query";
import {
  createContext,
  useContext,
  useMemo,
  type AnchorHTMLAttributes,
  type ComponentType,
  type ReactNode,
} from "react";
import { Link as RouterLink, useNavigate } from "react-router";

import { THREAD_MESSAGES_KEY } from "../facade/query-keys.ts";

export type HostLinkProps = Omit<AnchorHTMLAttributes<HTMLAnchorElement>, "href"> & { readonly to: string };

export interface HostHrefs {
  session(projectId: string, runId: string): string;
  project(projectId: string): string;
  readonly aiAccounts: string;
  sessions(projectId: string): string;
  agents(projectId: string): string;
  repositories(projectId: string): string;
  providerSettings(projectId: string): string;
  readonly billing: string;
}

export interface HostSurface {
  readonly Link: ComponentType<HostLinkProps>;
  navigate(path: string): void;
  refresh(): void;
  openTab(path: string): void;
  readonly href: HostHrefs;
}

const webConsoleHrefs: HostHrefs = {
  session: (projectId, runId) => `/dashboard/p/${projectId}/sessions/${runId}`,
  project: (projectId) => `/dashboard/p/${projectId}`,
  aiAccounts: "/dashboard/settings/provider-connections",
  sessions: (projectId) => `/dashboard/p/${projectId}/sessions`,
  agents: (projectId) => `/dashboard/p/${projectId}/agents`,
  repositories: (projectId) => `/dashboard/p/${projectId}/repositories`,
  providerSettings: (projectId) => `/dashboard/p/${projectId}/settings?tab=providers`,
  billing: "/dashboard/billing",
};

function PlainLink({ to, ...rest }: HostLinkProps) {
  return <a href={to} {...rest} />;
}

/** Outside the desktop provider: plain anchors and whole-page navigation. */
export const defaultHostSurface: HostSurface = {
  Link: PlainLink,
  navigate: (path) => window.location.assign(path),
  refresh: () => window.location.reload(),
  openTab: (path) => window.location.assign(path),
  href: webConsoleHrefs,
};

const HostSurfaceContext = createContext<HostSurface>(defaultHostSurface);

export function useHostSurface(): HostSurface {
  return useContext(HostSurfaceContext);
}

function DesktopLink({ to, ...rest }: HostLinkProps) {
  return <RouterLink to={to} {...rest} />;
}

export interface DesktopHostSurfaceProviderProps {
  /** Opens a place in a tab of the console's tab strip. */
  readonly openTab: (path: string) => void;
  readonly children: ReactNode;
}

/** Inside the console: the router's links and navigation, and the console's own paths. */
export function DesktopHostSurfaceProvider({ openTab, children }: DesktopHostSurfaceProviderProps) {
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const surface = useMemo<HostSurface>(
    () => ({
      Link: DesktopLink,
      navigate: (path) => void navigate(path),
      // Stored threads are large and change only through their own stream.
      refresh: () =>
        void queryClient.invalidateQueries({ predicate: (query) => query.queryKey[0] !== THREAD_MESSAGES_KEY }),
      openTab,
      href: {
        ...webConsoleHrefs,
        session: (projectId, runId) => `/projects/${projectId}/runs/${runId}`,
        project: (projectId) => `/projects/${projectId}`,
      },
    }),
    [navigate, queryClient, openTab],
  );
  return <HostSurfaceContext.Provider value={surface}>{children}</HostSurfaceContext.Provider>;
}
