// The run layout's side of the session menu: its links, keep awake, "Resume session" and the
// report event, drawn into the console header's menu slot.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useMemo, useState } from "react";

import { resumeSession } from "../../api/actions/run-actions.ts";
import { isWaitingOnStoppedSandbox } from "../../api/facade/dashboard-api-client.ts";
import { ControlPlaneErrorText } from "../../api/facade/control-plane-error-text.ts";
import { QueryKeys } from "../../api/facade/query-keys.ts";
import type { ProjectModel, RunModel } from "../../api/models/page-records.ts";
import { webConsoleUrl } from "../../api/origins/environment.ts";
import { useBackend } from "../../auth/AppProvider.tsx";
import { toast } from "../../frame/toasts/toast.ts";
import { DropdownMenuItem } from "../../ui/index.ts";
import type { SessionMenuHost } from "../session/session-menu-host.tsx";
import { useSessionViewServices } from "../session/session-view-services.tsx";
import { useRunSandbox } from "./run-context-queries.ts";
import { newChatInSandboxTarget, offersKeepAwake, reportSession, sessionPath } from "./session-menu-host.ts";

const RESUME_BLOCKING: ReadonlySet<string> = new Set(["pausing", "cancelling"]);

export function useRunSessionMenuHost(project: ProjectModel, run: RunModel, container: HTMLElement | null): SessionMenuHost {
  const backend = useBackend();
  const services = useSessionViewServices();
  const queryClient = useQueryClient();
  const sandbox = useRunSandbox(services.operations, run.sandboxId);
  const identity = useQuery({ queryKey: QueryKeys.me(), queryFn: () => services.operations.loadIdentity(), staleTime: 300_000 });
  const [resuming, setResuming] = useState(false);
  const runRef = useMemo(() => ({ ...run, regionCode: run.regionCode || project.regionCode }), [run, project.regionCode]);

  const role = identity.data?.role ?? "";
  const sandboxData = sandbox.isPending ? undefined : (sandbox.data ?? null);
  const keepAwake = offersKeepAwake(role, run, sandboxData) && sandboxData
    ? {
        until: sandboxData.keepAwakeUntil,
        set: async (seconds: number) => {
          await backend.keepRunSandboxAwake(runRef, seconds);
          await queryClient.invalidateQueries({ queryKey: QueryKeys.sandbox(run.sandboxId) });
        },
      }
    : undefined;

  const resume = async () => {
    setResuming(true);
    try {
      await resumeSession(backend, runRef);
      await Promise.all([queryClient.invalidateQueries({ queryKey: QueryKeys.runs(project.id) }), queryClient.invalidateQueries({ queryKey: QueryKeys.run(run.id) })]);
    } catch (failure) {
      toast.error(ControlPlaneErrorText(failure));
    } finally {
      setResuming(false);
    }
  };
  const offersResume = run.status === "paused" && !isWaitingOnStoppedSandbox(runRef);
  const newChat = newChatInSandboxTarget(project.id, run, sandbox.isPending ? undefined : (sandbox.data ?? null));

  return {
    container,
    sessionUrl: webConsoleUrl(sessionPath(project.id, run.id)),
    ...(newChat ? { newChatHref: newChat } : {}),
    reportSession: () => reportSession(project.id, run),
    ...(keepAwake ? { sandboxKeepAwake: keepAwake } : {}),
    items: offersResume ? (
      <DropdownMenuItem disabled={resuming || RESUME_BLOCKING.has(run.status)} onClick={() => void resume()}>
        Resume session
      </DropdownMenuItem>
    ) : null,
  };
}
