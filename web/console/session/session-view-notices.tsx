// The notice above the composer for a failure the agent's side reported.
import { useHostSurface } from "../../api/actions/host-surface.tsx";
import { Alert, AlertDescription, AlertTitle, Button } from "../../ui/index.ts";
import type { SessionFailure } from "../chat/acp-state.ts";
import { modelDisplayName } from "../composer/model-display-name.ts";

const CLAUDE_MODEL = /\bclaude-[A-Za-z0-9.-]*[A-Za-z0-9](?:\[[^\]\s]*\])?/g;

/** Model ids read as their names, and a retry after a refusal reads as one sentence. */
export function failureText(text: string): string {
  return text
    .replace(CLAUDE_MODEL, (id) => modelDisplayName(id) || id)
    .replace(/ declined this request \(([^)]*)\); retried with /g, " declined this request, so it was retried with ");
}

export interface SessionFailureNoticeProps {
  readonly failure: SessionFailure;
  readonly projectId: string;
  /** The text of the transcript's last prompt, when a retry is allowed now. */
  readonly retryText: string | undefined;
  readonly onRetry: (text: string) => void;
}

export function SessionFailureNotice({ failure, projectId, retryText, onRetry }: SessionFailureNoticeProps) {
  const { Link, href } = useHostSurface();
  const actions = failure.actions.flatMap((action) => {
    if (action === "retry" && retryText !== undefined) {
      return [
        <Button key="retry" size="xs" variant="outline" onClick={() => onRetry(retryText)}>
          Retry
        </Button>,
      ];
    }
    if (action === "new_session") return [<Link key="new" to={href.project(projectId)}>New session</Link>];
    return [];
  });
  const body = (
    <>
      <AlertTitle>{failureText(failure.title)}</AlertTitle>
      {failure.details ? <AlertDescription>{failureText(failure.details)}</AlertDescription> : null}
      {actions.length > 0 ? <div className="col-start-2 mt-1 flex gap-2">{actions}</div> : null}
    </>
  );
  if (failure.severity === "warning") {
    return (
      <Alert data-session-failure="warning" role="status" variant="info">
        {body}
      </Alert>
    );
  }
  return (
    <Alert data-session-failure="error" variant="destructive">
      {body}
    </Alert>
  );
}
