// A read-only comment box: this console can show where a comment would go, not queue it.
import { ReviewTexts } from "./review-texts.ts";

export interface CommentBoxProps {
  readonly target: string;
  readonly snippet: string;
  readonly text: string;
  readonly onTextChange: (text: string) => void;
  readonly onCancel: () => void;
}

export const COMMENT_MAX_LENGTH = 500;

export function CommentBox({ target, snippet, text, onTextChange, onCancel }: CommentBoxProps) {
  return (
    <div data-slot="comment-box" className="m-2 flex flex-col gap-2 rounded-md border border-border bg-background p-3 font-sans text-sm">
      <p className="font-mono text-xs text-muted-foreground">{target}</p>
      {snippet !== "" ? (
        <pre tabIndex={0} aria-label="Commented lines" className="max-h-20 overflow-auto rounded-sm bg-muted p-2 font-mono text-xs">
          {snippet}
        </pre>
      ) : null}
      <textarea
        aria-label={ReviewTexts.commentPlaceholder}
        placeholder={ReviewTexts.commentPlaceholder}
        maxLength={COMMENT_MAX_LENGTH}
        rows={2}
        value={text}
        onChange={(event) => onTextChange(event.target.value)}
        className="min-h-12 resize-y rounded-md border border-input bg-transparent px-2 py-1.5 outline-none focus-visible:ring-[3px] focus-visible:ring-focus-ring"
      />
      <p className="text-xs text-muted-foreground">{ReviewTexts.commentNote}</p>
      <div className="flex justify-end gap-2">
        <button type="button" onClick={onCancel} className="h-8 rounded-md px-3 text-sm hover:bg-accent focus-visible:ring-[3px] focus-visible:ring-focus-ring outline-none">
          {ReviewTexts.cancel}
        </button>
        <button type="button" disabled title={ReviewTexts.addAnnotationTitle} className="h-8 rounded-md bg-primary px-3 text-sm text-primary-foreground disabled:opacity-50">
          {ReviewTexts.addAnnotation}
        </button>
      </div>
    </div>
  );
}
