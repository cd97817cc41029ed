// Find in conversation: the query, the count, stepping between hits and where they lie.
import { useEffect, useRef } from "react";

import { cn } from "../../ui/lib/cn.ts";
import { ComposerTexts as T } from "./composer-texts.ts";

export interface SearchHit {
  readonly id: string;
  /** 0-100 down the conversation. */
  readonly position: number;
  readonly before: string;
  readonly match: string;
  readonly after: string;
}

export interface ConversationSearchBarProps {
  readonly query: string;
  readonly hits: readonly SearchHit[];
  readonly activeIndex: number;
  readonly onQueryChange: (query: string) => void;
  readonly onStep?: (direction: -1 | 1) => void;
  readonly onClose?: () => void;
}

export function ConversationSearchBar({ query, hits, activeIndex, onQueryChange, onStep, onClose }: ConversationSearchBarProps) {
  const field = useRef<HTMLInputElement | null>(null);
  useEffect(() => field.current?.focus(), []);
  const active = hits[activeIndex];
  const count = hits.length === 0 ? "0" : `${activeIndex + 1}/${hits.length}`;
  return (
    <div className="flex items-start gap-2" data-conversation-search="">
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <div className="flex items-center gap-1">
          <input
            ref={field}
            type="search"
            aria-label={T.findInConversation}
            placeholder={T.findInConversation}
            value={query}
            className="min-w-0 flex-1 rounded-md border px-2 py-1 text-sm"
            onChange={(event) => onQueryChange(event.target.value)}
          />
          <span className="text-xs tabular-nums text-muted-foreground" aria-live="polite">
            {count}
          </span>
          <button type="button" aria-label={T.previousMatch} title={T.previousMatch} disabled={hits.length === 0} onClick={() => onStep?.(-1)}>
            ↑
          </button>
          <button type="button" aria-label={T.nextMatch} title={T.nextMatch} disabled={hits.length === 0} onClick={() => onStep?.(1)}>
            ↓
          </button>
          <button type="button" aria-label={T.closeSearch} title={T.closeSearch} onClick={onClose}>
            ×
          </button>
        </div>
        {active ? (
          <div className="truncate text-xs text-muted-foreground" data-search-context="">
            {active.before}
            <mark>{active.match}</mark>
            {active.after}
          </div>
        ) : null}
      </div>
      <div className="relative h-12 w-1 rounded bg-muted" aria-hidden="true">
        {hits.map((hit, index) => (
          <span
            key={hit.id}
            className={cn("absolute left-0 h-0.5 w-1", index === activeIndex ? "bg-primary" : "bg-muted-foreground/50")}
            style={{ top: `${Math.min(100, Math.max(0, hit.position))}%` }}
            data-active={index === activeIndex ? "" : undefined}
          />
        ))}
      </div>
    </div>
  );
}
