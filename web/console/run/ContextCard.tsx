// A collapsible block of a context panel: title, an optional value at the right, and rows.
import { useState, type ReactNode } from "react";

import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "../../ui/index.ts";
import { contextCardOpen, storeContextCard } from "./context-cards.ts";

export interface ContextCardProps {
  readonly id: string;
  readonly title: string;
  readonly value?: ReactNode;
  readonly children?: ReactNode;
}

export function ContextCard({ id, title, value, children }: ContextCardProps) {
  const [open, setOpen] = useState(() => contextCardOpen(id));
  return (
    <Collapsible
      data-context-card={id}
      open={open}
      onOpenChange={(next) => {
        setOpen(next);
        storeContextCard(id, next);
      }}
      className="rounded-lg border border-border bg-card text-sm"
    >
      <CollapsibleTrigger className="flex w-full items-center gap-2 px-3 py-2 text-left font-medium outline-none focus-visible:ring-2 focus-visible:ring-focus-ring">
        <span className="flex-1">{title}</span>
        {value !== undefined && <span className="truncate text-muted-foreground">{value}</span>}
      </CollapsibleTrigger>
      <CollapsibleContent>
        <dl className="flex flex-col gap-1.5 px-3 pb-3">{children}</dl>
      </CollapsibleContent>
    </Collapsible>
  );
}

export function ContextRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-baseline justify-between gap-3">
      <dt className="text-muted-foreground">{label}</dt>
      <dd className="truncate text-right">{children}</dd>
    </div>
  );
}
