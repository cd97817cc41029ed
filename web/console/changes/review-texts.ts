// Every text of the changes review, in one table.
export const ReviewTexts = Object.freeze({
  section: "Review",
  changedFiles: "Changed files",
  filterFiles: "Filter files…",
  nextUnviewed: "Next unviewed",
  layout: "Diff layout",
  unified: "Unified",
  split: "Split",
  viewed: "Viewed",
  largeNotice: "This diff is large, showing one file at a time",
  previousFile: "Previous file",
  nextFile: "Next file",
  loadingDiff: "Loading diff…",
  comment: "Comment on this line",
  commentPlaceholder: "Leave a comment for the agent…",
  commentNote: "Open this review in the session to queue annotations",
  addAnnotation: "Add annotation",
  addAnnotationTitle: "Available in live sessions",
  cancel: "Cancel",
  noChangesTitle: "No changes yet",
  noChangesBody: "Edits the agent makes will appear here.",
  stillRunningTitle: "Still running",
  stillRunningBody: "Its changes are retained when the sandbox stops, and can be reviewed here from then on.",
  unavailableTitle: "Changes unavailable",
  unavailableBody: "Couldn't load this session's changes.",
});

/** Each card case: its title and explanation. */
export const DiffCardTexts = Object.freeze({
  snapshotTruncated: ["Snapshot diff was truncated", "The retained snapshot exceeded its size limit, so line-level changes are unavailable."],
  fileTruncated: ["File diff was truncated", "This file exceeded the retained per-file diff limit, so its line-level changes are unavailable."],
  binary: ["Binary file changed", "A text diff cannot be rendered for this file."],
  emptyPatch: "Diff content is unavailable",
  noFiles: "No renderable file diff was found",
  unparsable: "The retained patch could not be parsed",
  severalFiles: ["File diff could not be isolated", "The retained patch contains more than one file segment."],
  renamedOnly: "File renamed without line changes",
  metadataOnly: "No line-level changes are available",
  metadataBody: "The retained patch only contains file metadata.",
} as const);

export function diffStatText(additions: number, deletions: number): string {
  return `${additions} ${additions === 1 ? "line" : "lines"} added, ${deletions} removed`;
}
