// The Changes view of a run, over a given snapshot loader.
import { useMemo } from "react";

import type { ChangesSnapshotLoader } from "./changes-snapshot-loader.ts";
import { flattenSnapshots, summarizeReviewFiles } from "./review-files.ts";
import { ReviewPane, type ReviewPaneProps } from "./ReviewPane.tsx";
import { ReviewTexts } from "./review-texts.ts";
import { useRetainedChanges } from "./use-retained-changes.ts";

export interface RunChangesViewProps {
  readonly run: { readonly id: string; readonly status: string };
  readonly loader: ChangesSnapshotLoader;
  readonly storage?: ReviewPaneProps["storage"];
}

function EmptyState({ title, body }: { title: string; body: string }) {
  return (
    <div data-slot="run-changes-empty" className="flex flex-col items-center gap-1 px-4 py-10 text-center">
      <p className="font-medium">{title}</p>
      <p className="text-sm text-muted-foreground">{body}</p>
    </div>
  );
}

export function RunChangesView({ run, loader, storage }: RunChangesViewProps) {
  const { finished, query } = useRetainedChanges(run, loader);
  const snapshots = query.data;
  const review = useMemo(() => {
    if (!snapshots) return null;
    const primary = snapshots.find((snapshot) => snapshot.isPrimary) ?? snapshots[0];
    const files = flattenSnapshots(snapshots);
    return {
      files,
      totals: summarizeReviewFiles(files),
      // Without a snapshot there is no base branch to show.
      branchLabel: primary?.finalBranch || `mzx/${run.id}`,
      baseBranch: primary?.baseBranch ?? "",
    };
  }, [snapshots, run.id]);

  if (!finished) return <EmptyState title={ReviewTexts.stillRunningTitle} body={ReviewTexts.stillRunningBody} />;
  if (query.isPending) {
    return (
      <div data-slot="run-changes-loading" aria-busy="true" className="flex flex-col gap-2 p-3">
        {[0, 1, 2].map((bar) => (
          <div key={bar} className="h-4 animate-pulse rounded-sm bg-muted" style={{ width: `${90 - bar * 20}%` }} />
        ))}
      </div>
    );
  }
  if (query.isError || !review) return <EmptyState title={ReviewTexts.unavailableTitle} body={ReviewTexts.unavailableBody} />;
  return (
    <ReviewPane
      files={review.files}
      branchLabel={review.branchLabel}
      baseBranch={review.baseBranch}
      totals={review.totals}
      {...(storage !== undefined ? { storage } : {})}
    />
  );
}
