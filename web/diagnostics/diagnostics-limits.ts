// The limits shared by capture, breadcrumbs, problem reports and delivery.

export const DiagnosticsLimits = Object.freeze({
  errorsPerBatch: 20,
  breadcrumbs: 100,
  reportBreadcrumbs: 200,
  logLines: 500,
  frames: 100,
  messageChars: 2000,
  breadcrumbMessageChars: 500,
  rawStackBytes: 16384,
  componentStackBytes: 8192,
  mapEntries: 20,
  mapValueChars: 200,
  traceIdsPerError: 10,
  traceIdsPerReport: 20,
  recentErrorsPerReport: 20,
  descriptionChars: 5000,
  images: 5,
  logFiles: 3,
  attachmentBytes: 4194304,
  imageMaxPixels: 2560,
  queuedErrors: 200,
  sameErrorPerMinute: 5,
  errorsPerMinute: 30,
});

/** Fixed values of the client that are not shared with other parts. */
export const ClientLimits = Object.freeze({
  typeChars: 200,
  fingerprintChars: 200,
  mapKeyChars: 64,
  causeDepth: 5,
  recentErrors: 100,
  rateWindowMs: 60_000,
  releaseChars: 100,
});
