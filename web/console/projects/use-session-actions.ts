// The row menu's operations on one project's runs: archive with its undo, pins, folder moves.
import { useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useMemo, useSyncExternalStore } from "react";

import { useBackend } from "../../auth/AppProvider.tsx";
import { ControlPlaneErrorText } from "../../api/facade/control-plane-error-text.ts";
import type { ProjectModel } from "../../api/models/page-records.ts";
import { QueryKeys } from "../../api/facade/query-keys.ts";
import { projectRef, SidebarKeys, useActiveOrganizationKey } from "./use-sidebar-queries.ts";
import { useSidebarServices } from "./sidebar-services.tsx";
import type { Pin } from "./pinned-sessions.ts";
import { pinnedSessions } from "./sidebar-stores.ts";
import { sessionPath, type SessionRow } from "./session-row.ts";
import { WakePoller } from "../session/wake-poller.ts";

export const FALLBACK_ERROR = "That didn't work. Try again.";

export function errorMessage(failure: unknown): string {
  const text = failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "";
  return text.trim() === "" ? FALLBACK_ERROR : text;
}

/** The pins of the active organisation; the ones of none become its. */
export function useActivePins(): Pin[] {
  const organization = useActiveOrganizationKey();
  const all = useSyncExternalStore(pinnedSessions.subscribe, () => pinnedSessions.read());
  useEffect(() => pinnedSessions.adopt(organization), [organization, all]);
  return useMemo(() => pinnedSessions.pinsOf(organization), [all, organization]);
}

export function useRowBasics() {
  const services = useSidebarServices();
  const organization = useActiveOrganizationKey();
  const openInNewTab = useCallback((row: SessionRow) => services.openTab(sessionPath(row.projectId, row.runId)), [services]);
  const setPinned = useCallback(
    (row: SessionRow, pinned: boolean) => pinnedSessions.set({ runId: row.runId, projectId: row.projectId, organizationId: organization }, pinned),
    [organization],
  );
  return { services, openInNewTab, setPinned };
}

export function useArchiveActions(project: ProjectModel) {
  const backend = useBackend();
  const queryClient = useQueryClient();
  const { notices, wakeArchivedSandbox } = useSidebarServices();
  const ref = projectRef(project);

  const invalidate = useCallback(
    (runId: string) => {
      void queryClient.invalidateQueries({ queryKey: QueryKeys.runs(project.id) });
      void queryClient.invalidateQueries({ queryKey: QueryKeys.run(runId) });
    },
    [queryClient, project.id],
  );

  const unarchive = useCallback(
    async (runId: string, { quiet = false } = {}) => {
      try {
        await backend.unarchiveRun({ id: runId, regionCode: ref.regionCode });
        invalidate(runId);
        if (!quiet) notices.success("Session unarchived");
        return true;
      } catch (failure) {
        notices.error(ControlPlaneErrorText(failure));
        return false;
      }
    },
    [backend, ref.regionCode, invalidate, notices],
  );

  const archive = useCallback(
    async (runId: string) => {
      try {
        const { sandboxStopped } = await backend.archiveRun({ id: runId, regionCode: ref.regionCode });
        invalidate(runId);
        const undo = async () => {
          if (!(await unarchive(runId, { quiet: true }))) return;
          if (!sandboxStopped) return;
          const woken = WakePoller(() => wakeArchivedSandbox(runId)).then((result) => {
            if (result.status === "done") {
              invalidate(runId);
              return { kind: "success" as const, title: "Its sandbox is waking up" };
            }
            return { kind: "error" as const, title: "Its sandbox did not wake", description: result.error };
          });
          notices.progress("Waking its sandbox…", woken);
        };
        notices.success("Session archived", {
          ...(sandboxStopped ? { description: "Its sandbox went to sleep." } : {}),
          action: { label: "Undo", run: () => void undo() },
        });
      } catch (failure) {
        notices.error(ControlPlaneErrorText(failure));
      }
    },
    [backend, ref.regionCode, invalidate, notices, unarchive, wakeArchivedSandbox],
  );

  return { archive, unarchive: (runId: string) => void unarchive(runId) };
}

export function useFolderActions(project: ProjectModel) {
  const backend = useBackend();
  const queryClient = useQueryClient();
  const ref = projectRef(project);
  const invalidateFolders = useCallback(
    () => queryClient.invalidateQueries({ queryKey: SidebarKeys.folders(project.id) }),
    [queryClient, project.id],
  );
  const invalidateRuns = useCallback(
    () => queryClient.invalidateQueries({ queryKey: QueryKeys.runs(project.id) }),
    [queryClient, project.id],
  );
  return useMemo(
    () => ({
      create: async (name: string) => {
        const folder = await backend.createRunFolder({ project: ref, name });
        void invalidateFolders();
        return folder;
      },
      rename: async (folderId: string, name: string) => {
        await backend.updateRunFolder({ project: ref, folderId, name });
        void invalidateFolders();
      },
      remove: async (folderId: string) => {
        await backend.deleteRunFolder({ project: ref, folderId });
        void invalidateFolders();
        void invalidateRuns();
      },
      move: async (runId: string, folderId: string) => {
        await backend.moveRunToFolder({ project: ref, runId, folderId });
        void invalidateFolders();
        void invalidateRuns();
      },
    }),
    [backend, ref.id, ref.regionCode, invalidateFolders, invalidateRuns],
  );
}
