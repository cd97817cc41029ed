// The launch page's context panel: where a new session will run.
import { ContextCard, ContextRow } from "../run/ContextCard.tsx";
import { repositoriesText, sandboxesText } from "./launch-context.ts";

export interface LaunchContextPanelProps {
  readonly projectName: string;
  readonly regionName: string;
  readonly repositories: readonly string[];
  readonly runningSandboxes: number;
}

export function LaunchContextPanel({ projectName, regionName, repositories, runningSandboxes }: LaunchContextPanelProps) {
  return (
    <section role="region" aria-label="Session context" className="flex min-h-0 flex-col gap-2 overflow-y-auto p-2">
      <ContextCard id="launch-environment" title="Environment" value={projectName}>
        <ContextRow label="Region">{regionName}</ContextRow>
        <ContextRow label="Repositories">{repositoriesText(repositories)}</ContextRow>
        <ContextRow label="Sandboxes">{sandboxesText(runningSandboxes)}</ContextRow>
      </ContextCard>
    </section>
  );
}
