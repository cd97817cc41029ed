// The line an archived session shows in place of the composer.
import { ComposerTexts as T } from "./composer-texts.ts";
import { Spinner } from "../../ui/components/spinner.tsx";

export function ArchivedNotice({ canSend, onUnarchive, pending = false }: { readonly canSend: boolean; readonly onUnarchive?: () => void; readonly pending?: boolean }) {
  return (
    <div className="flex items-center gap-3 text-sm text-muted-foreground" data-archived-notice="">
      <span className="h-px flex-1 bg-border" aria-hidden="true" />
      <span aria-hidden="true">🗄</span>
      <span>{canSend ? T.archivedCanSend : T.archived}</span>
      {onUnarchive ? (
        <button type="button" className="rounded-md border px-2 py-0.5 text-xs" aria-busy={pending || undefined} disabled={pending} onClick={onUnarchive}>
          {pending ? <Spinner size="sm" /> : null}
          {T.unarchive}
        </button>
      ) : null}
      <span className="h-px flex-1 bg-border" aria-hidden="true" />
    </div>
  );
}
