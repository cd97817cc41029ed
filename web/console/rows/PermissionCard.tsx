// The answer to a pending permission, inside its tool card. Only the agent's own option ids go out.
import { useId, useState, type KeyboardEvent } from "react";

import { Button, DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "../../ui/index.ts";
import type { PermissionOutcome } from "../chat/acp-events.ts";
import { useSessionViewContext } from "../session/SessionViewContext.tsx";
import type { PermissionItem } from "../transcript/session-state.ts";
import { AttentionCard } from "./AttentionCard.tsx";
import {
  abbreviateTarget,
  allowOnceChoice,
  argumentToggleText,
  buttonLayout,
  cardOptions,
  escapeChoice,
  optionLabel,
  optionReply,
  PermissionTexts,
  permissionArguments,
  permissionTarget,
  permissionTitle,
  rejects,
  type CardOption,
  type PermissionArgument,
  type PermissionSubject,
} from "./permission-model.ts";

export interface PermissionCardProps {
  readonly toolCallId: string;
  readonly item: PermissionItem;
  readonly subject: PermissionSubject;
  /** The tool card above already shows the command or the diffs. */
  readonly targetShown: boolean;
  readonly subagent?: string;
}

function ArgumentRow({ argument }: { argument: PermissionArgument }) {
  const [open, setOpen] = useState(false);
  const shown = argument.multiline && !open ? (argument.value.split("\n")[0] ?? "").slice(0, 120) : argument.value;
  return (
    <div className="flex flex-col gap-0.5">
      <dt className="font-mono text-[length:var(--chat-caption-size)] text-muted-foreground">{argument.name}</dt>
      <dd className="font-mono text-[length:var(--chat-mono-size)] whitespace-pre-wrap break-words">{shown}</dd>
      {argument.multiline ? (
        <button type="button" className="self-start text-[length:var(--chat-caption-size)] underline" onClick={() => setOpen((value) => !value)}>
          {argumentToggleText(argument, open)}
        </button>
      ) : null}
    </div>
  );
}

export function PermissionCard({ toolCallId, item, subject, targetShown, subagent }: PermissionCardProps) {
  const context = useSessionViewContext();
  const titleId = useId();
  const [confirming, setConfirming] = useState<CardOption | null>(null);
  const [error, setError] = useState("");
  const options = cardOptions(item.options);
  const layout = buttonLayout(options, item.forcePrompt);
  const title = permissionTitle(subject);
  const args = permissionArguments(subject, title);
  const target = targetShown ? "" : permissionTarget(subject);
  const disabled = !context.canAnswer || item.state === "sending";

  const send = (outcome: PermissionOutcome, rejecting: boolean) => {
    setError("");
    context.respondPermission(item.key, outcome);
    if (rejecting) context.focusComposer(PermissionTexts.insteadHint);
  };
  const choose = (option: CardOption, confirmed = false) => {
    if (disabled) return;
    if (option.confirm && !confirmed) {
      setConfirming(option);
      return;
    }
    setConfirming(null);
    // Checked against what the agent offers now, not what was drawn.
    const current = context.pendingPermission(toolCallId);
    const reply = optionReply(option.optionId, current?.key === item.key ? current.options : []);
    if (!reply.ok) {
      setError(reply.error);
      return;
    }
    send({ outcome: "selected", optionId: reply.optionId }, rejects(option.kind));
  };
  const cancel = () => {
    if (!disabled) send({ outcome: "cancelled" }, true);
  };
  const denyWithoutOption = () => {
    const reject = escapeChoice(options);
    if (reject === "cancel") cancel();
    else choose(reject);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.defaultPrevented || disabled) return;
    if (event.key === "Escape") {
      event.preventDefault();
      if (confirming) setConfirming(null);
      else denyWithoutOption();
    } else if (event.key === "Enter" && (event.metaKey || event.ctrlKey) && !event.altKey && !event.shiftKey) {
      event.preventDefault();
      const allow = allowOnceChoice(options);
      if (allow) choose(allow);
      else setError(PermissionTexts.chooseOption);
    }
  };

  const failedText = item.state === "failed" ? PermissionTexts.sendFailed : "";
  const buttons = confirming ? (
    <>
      <Button variant="outline" size="sm" disabled={disabled} onClick={() => setConfirming(null)}>
        Back
      </Button>
      <Button size="sm" disabled={disabled} onClick={() => choose(confirming, true)}>
        Confirm
      </Button>
    </>
  ) : layout.bare ? (
    <>
      <Button variant="outline" size="sm" disabled={disabled} onClick={cancel}>
        Deny
      </Button>
      <Button size="sm" disabled={disabled} onClick={() => setError(PermissionTexts.chooseOption)}>
        Allow
      </Button>
    </>
  ) : (
    <>
      {layout.secondary.map((option) => (
        <Button key={option.optionId} variant="outline" size="sm" disabled={disabled} data-option-kind={option.kind} onClick={() => choose(option)}>
          {optionLabel(option)}
        </Button>
      ))}
      {layout.plainDeny ? (
        <Button variant="outline" size="sm" disabled={disabled} onClick={cancel}>
          Deny
        </Button>
      ) : null}
      {layout.primary ? (
        <span className="inline-flex" data-split-button>
          <Button size="sm" disabled={disabled} data-option-kind={layout.primary.kind} className={layout.more.length > 0 ? "rounded-r-none" : undefined} onClick={() => choose(layout.primary!)}>
            {optionLabel(layout.primary)}
          </Button>
          {layout.more.length > 0 ? (
            <DropdownMenu>
              <DropdownMenuTrigger
                disabled={disabled}
                aria-label={`${optionLabel(layout.primary)} more actions`}
                className="bg-primary text-primary-foreground inline-flex h-8 items-center rounded-r-md border-l border-primary-foreground/20 px-2 disabled:opacity-50"
              >
                <span aria-hidden>▾</span>
              </DropdownMenuTrigger>
              <DropdownMenuContent align="end">
                {layout.more.map((option) => (
                  <DropdownMenuItem key={option.optionId} data-option-kind={option.kind} onClick={() => choose(option)}>
                    {optionLabel(option)}
                  </DropdownMenuItem>
                ))}
              </DropdownMenuContent>
            </DropdownMenu>
          ) : null}
        </span>
      ) : null}
    </>
  );

  return (
    <div className="flex flex-col gap-1" data-permission-card>
      {subagent ? <p className="text-muted-foreground text-[length:var(--chat-caption-size)]">{`Asked by subagent: ${subagent}`}</p> : null}
      <AttentionCard tone="permission" title={<span id={titleId}>{title}</span>} label={title} spokenTitle={title} onKeyDown={onKeyDown}>
        <fieldset aria-labelledby={titleId} disabled={!context.canAnswer} className="flex min-w-0 flex-col gap-2">
          {confirming ? (
            <div data-permission-confirm className="flex flex-col gap-1">
              <p className="font-medium">{confirming.confirm?.title}</p>
              {confirming.confirm?.description ? <p className="text-muted-foreground">{confirming.confirm.description}</p> : null}
              {confirming.confirm && confirming.confirm.grants.length > 0 ? (
                <ul className="list-disc pl-5">
                  {confirming.confirm.grants.map((grant) => (
                    <li key={grant}>{grant}</li>
                  ))}
                </ul>
              ) : null}
            </div>
          ) : (
            <>
              {target !== "" ? (
                <pre data-permission-target className="max-h-48 overflow-auto rounded border bg-background/50 px-2 py-1 font-mono text-[length:var(--chat-mono-size)] whitespace-pre-wrap break-words">
                  {abbreviateTarget(target)}
                </pre>
              ) : null}
              {subject.input?.["replace_all"] === true ? <p className="text-[length:var(--chat-caption-size)]">{PermissionTexts.replaceAll}</p> : null}
              {args && args.length > 0 ? (
                <div>
                  <p className="text-[length:var(--chat-caption-size)] font-medium">Arguments</p>
                  <dl className="flex flex-col gap-1">
                    {args.map((argument) => (
                      <ArgumentRow key={argument.name} argument={argument} />
                    ))}
                  </dl>
                </div>
              ) : null}
            </>
          )}
          <div className="flex flex-wrap items-center gap-2">{buttons}</div>
          {item.forcePrompt ? <p className="text-warning text-[length:var(--chat-caption-size)]">{PermissionTexts.sensitive}</p> : null}
          {error || failedText ? (
            <p role="alert" data-permission-error className="text-destructive text-[length:var(--chat-caption-size)]">
              {error || failedText}
            </p>
          ) : null}
        </fieldset>
      </AttentionCard>
    </div>
  );
}
