// Separators in the transcript: the labelled dividers and the turn separator.
export type DividerKind = "agent" | "history" | "event";

export function Divider({ kind, label }: { kind: DividerKind; label: string }) {
  return (
    <div role="separator" aria-label={label} data-transcript-divider={kind} className="text-muted-foreground flex items-center gap-3 py-1 text-[length:var(--chat-caption-size)]">
      <span aria-hidden className="bg-border h-px flex-1" />
      <span>{label}</span>
      <span aria-hidden className="bg-border h-px flex-1" />
    </div>
  );
}

export function TurnSeparator({ label }: { label: string | undefined }) {
  if (!label) return <div role="separator" aria-label="End of turn" data-turn-separator className="bg-border my-1 h-px" />;
  return (
    <div role="separator" aria-label={label} data-turn-separator className="text-muted-foreground flex items-center gap-3 text-[length:var(--chat-caption-size)]">
      <span aria-hidden className="bg-border h-px flex-1" />
      <span>{label}</span>
      <span aria-hidden className="bg-border h-px flex-1" />
    </div>
  );
}
