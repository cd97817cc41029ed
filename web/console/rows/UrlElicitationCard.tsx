// A sign-in page the agent's tool needs the user to visit before it can go on.
import { useState } from "react";

import { Button } from "../../ui/index.ts";
import { useSessionViewContext } from "../session/SessionViewContext.tsx";
import { AttentionCard } from "./AttentionCard.tsx";

export interface UrlElicitationData {
  readonly key: string;
  readonly message: string;
  readonly url: string;
  readonly state: string;
  readonly error?: string;
}

export function urlHost(url: string): string {
  try {
    return new URL(url).host || url;
  } catch {
    return url;
  }
}

export function UrlElicitationCard({ data, open = (url) => void window.open(url, "_blank", "noopener,noreferrer") }: { data: UrlElicitationData; open?: (url: string) => void }) {
  const context = useSessionViewContext();
  const [opened, setOpened] = useState(false);
  const disabled = !context.canAnswer || data.state === "sending";
  return (
    <AttentionCard
      tone="link"
      label="Sign-in required"
      title="Sign in to continue"
      subtitle={data.message}
      hint="Opens in a new tab. Come back and confirm once you are signed in."
      actions={
        <>
          <Button
            size="sm"
            disabled={disabled}
            onClick={() => {
              open(data.url);
              setOpened(true);
            }}
          >
            Open sign-in page
          </Button>
          <Button variant="outline" size="sm" disabled={disabled || !opened} onClick={() => context.respondUrlElicitation(data.key, "accept")}>
            I have signed in
          </Button>
          <Button
            variant="ghost"
            size="sm"
            disabled={disabled}
            onClick={() => {
              context.respondUrlElicitation(data.key, "cancel");
              context.focusComposer("Tell the agent what to do instead.");
            }}
          >
            Cancel
          </Button>
        </>
      }
    >
      <p data-url-host className="font-mono text-[length:var(--chat-mono-size)] break-all">
        {urlHost(data.url)}
      </p>
      {data.state === "failed" && data.error ? (
        <p role="alert" className="text-destructive text-[length:var(--chat-caption-size)]">
          {data.error}
        </p>
      ) : null}
    </AttentionCard>
  );
}
