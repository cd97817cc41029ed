// The body of a run's route: loads the signed-in session and the stored thread, makes the run's
// attach factory and actions once, and renders the session view inside the host surface.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";

import { DesktopHostSurfaceProvider, useHostSurface } from "../../api/actions/host-surface.tsx";
import { useForkAvailability } from "../../api/actions/fork-availability.ts";
import { createRunActions } from "../../api/actions/run-actions.ts";
import { isWaitingOnStoppedSandbox, type ProjectRef, type RunRef } from "../../api/facade/dashboard-api-client.ts";
import type { ProjectModel, RunModel } from "../../api/models/page-records.ts";
import { useBackend } from "../../auth/AppProvider.tsx";
import { SessionLive } from "../live/SessionLive.tsx";
import { useRunOutlet } from "../run/run-outlet.ts";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { useSessionViewServices } from "./session-view-services.tsx";
import { storedThreadQuery } from "./stored-thread-query.ts";
import { SessionView, type LiveSnapshot, type RunSignalsSinks, type SessionRuntimeOptions, type SessionViewSlots } from "./SessionView.tsx";

export const SESSION_FRESH_MS = 300_000;
const NO_MESSAGES: readonly TranscriptMessage[] = [];

export interface RunSessionPageProps {
  readonly project: ProjectModel;
  readonly run: RunModel;
  readonly readOnly: boolean;
  readonly sinks?: RunSignalsSinks;
  readonly slots?: SessionViewSlots;
  readonly runtime?: Partial<SessionRuntimeOptions>;
}

/** A different run mounts a fresh view. */
export function RunSessionPage(props: RunSessionPageProps) {
  return <RunSession key={props.run.id} {...props} />;
}

const routeTitleOf = (run: Pick<RunModel, "sessionTitle" | "objective">) => run.sessionTitle.trim() || run.objective.trim();

export function SessionPlaceholder({ title }: { title: string }) {
  return (
    <section data-slot="session-placeholder" aria-busy="true" className="flex min-h-0 flex-1 flex-col">
      <header className="border-b px-4 py-2 text-sm font-medium">{title}</header>
      <div className="mx-auto flex w-full max-w-[48rem] flex-col gap-3 px-4 py-6" aria-hidden>
        {["w-3/4", "w-full", "w-2/3"].map((width) => (
          <div key={width} className={`h-4 rounded bg-muted ${width}`} />
        ))}
      </div>
    </section>
  );
}

function RunSession({ project, run, readOnly, sinks, slots, runtime }: RunSessionPageProps) {
  const backend = useBackend();
  const services = useSessionViewServices();
  const queryClient = useQueryClient();
  const { openTab } = useHostSurface();
  const projectRef: ProjectRef = { id: project.id, regionCode: project.regionCode };
  const region = run.regionCode || project.regionCode;
  const runRef: RunRef = { ...run, regionCode: region };

  // Once per run: the attach minting on the run's regional origin, and the run's actions.
  const [attachSessions] = useState(() => services.attachSessionApi(region));
  const [actions] = useState(() => createRunActions({ api: backend, operations: services.operations, queries: queryClient, project: projectRef, run: runRef }));
  const [hadThread] = useState(run.primaryThreadId !== "");

  const identity = useQuery({ queryKey: ["session", backend.mode], queryFn: () => backend.resolveSession(), staleTime: SESSION_FRESH_MS });
  const threadId = run.primaryThreadId;
  const stored = useQuery(storedThreadQuery(backend, projectRef, threadId));
  const fork = useForkAvailability({ api: backend, operations: services.operations, project: projectRef, run });

  if (hadThread && stored.isPending) return <SessionPlaceholder title={routeTitleOf(run)} />;
  const live = (snapshot: LiveSnapshot) => <SessionLive projectId={project.id} runId={run.id} snapshot={snapshot} reportPresence={actions.reportSandboxPresence} />;
  return (
    <DesktopHostSurfaceProvider openTab={openTab}>
      <SessionView
        projectId={project.id}
        runId={run.id}
        threadId={run.primaryThreadId}
        me={identity.data?.user?.id ?? ""}
        sessionTitle={routeTitleOf(run)}
        // A failed history leaves the transcript to the live channel.
        initialMessages={stored.data ?? NO_MESSAGES}
        runStatus={run.status === "unspecified" ? null : run.status}
        failureReason={run.failureReason}
        archivedAt={run.archivedAt}
        wakesOnSend={isWaitingOnStoppedSandbox(runRef)}
        readOnly={readOnly}
        attachmentsEnabled={false}
        canFork={fork.canFork}
        forkUnavailableReason={fork.forkUnavailableReason ?? ""}
        forkStartsSandbox={fork.forkStartsSandbox}
        forkSourceRunId={run.forkSourceRunId}
        createdAt={run.createdAt}
        runtimeOptions={{ attachSessions, ...runtime }}
        actions={actions}
        {...(sinks ? { sinks } : {})}
        slots={{ live, ...slots }}
      />
    </DesktopHostSurfaceProvider>
  );
}

/** The route element: the run the run layout loaded, with its signal sinks. */
export function SessionRoute() {
  const outlet = useRunOutlet();
  if (!outlet) return null;
  return <RunSessionPage project={outlet.project} run={outlet.run} readOnly={outlet.readOnly} sinks={outlet.sinks} />;
}
