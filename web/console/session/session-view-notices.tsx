// The notices above the composer: an archived session's, and a failure the agent's side reported.
import { useState } from "react";

import { useHostSurface } from "../../api/actions/host-surface.tsx";
import { Alert, AlertDescription, AlertTitle, Button } from "../../ui/index.ts";
import type { ModelState, SessionFailure } from "../chat/acp-state.ts";
import { archivedNoticeText } from "./view-rules.ts";

export function ArchivedNotice({ canSend, observer, onUnarchive }: { canSend: boolean; observer: boolean; onUnarchive: () => Promise<unknown> }) {
  const [pending, setPending] = useState(false);
  const unarchive = () => {
    setPending(true);
    void onUnarchive().finally(() => setPending(false));
  };
  return (
    <div data-archived-notice role="status" className="flex items-center justify-between gap-2 rounded-md border px-3 py-2 text-[length:var(--chat-ui-size)]">
      <span>{archivedNoticeText(canSend)}</span>
      {observer ? null : (
        <Button size="xs" variant="outline" aria-busy={pending} disabled={pending} onClick={unarchive}>
          Unarchive
        </Button>
      )}
    </div>
  );
}

const CLAUDE_MODEL = /\bclaude-[A-Za-z0-9.-]*[A-Za-z0-9](?:\[[^\]\s]*\])?/g;

/** Model ids read as their names, and a retry after a refusal reads as one sentence. */
export function failureText(text: string, models: ModelState | null): string {
  const names = new Map((models?.availableModels ?? []).map((model) => [model.modelId, model.name]));
  return text
    .replace(CLAUDE_MODEL, (id) => names.get(id) ?? names.get(id.replace(/\[.*\]$/, "")) ?? id)
    .replace(/ declined this request \(([^)]*)\); retried with /g, " declined this request, so it was retried with ");
}

export interface SessionFailureNoticeProps {
  readonly failure: SessionFailure;
  readonly models: ModelState | null;
  readonly projectId: string;
  /** The text of the transcript's last prompt, when a retry is allowed now. */
  readonly retryText: string | undefined;
  readonly onRetry: (text: string) => void;
}

export function SessionFailureNotice({ failure, models, projectId, retryText, onRetry }: SessionFailureNoticeProps) {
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
      <AlertTitle>{failureText(failure.title, models)}</AlertTitle>
      {failure.details ? <AlertDescription>{failureText(failure.details, models)}</AlertDescription> : null}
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
