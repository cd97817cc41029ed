// The problem-report dialog: category, description, up to five screenshots (picked, pasted or
// dropped), whether logs go along, and the send with its progress and toasts.

import { Code, ConnectError } from "@connectrpc/connect";
import { useCallback, useEffect, useRef, useState, type ClipboardEvent, type DragEvent, type FormEvent } from "react";

import { toast } from "../frame/toasts/toast.ts";
import {
  Button,
  Checkbox,
  Dialog,
  DialogBody,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Field,
  FieldCounter,
  FieldDescription,
  FieldError,
  FieldLabel,
  Progress,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
  Textarea,
  tryCopyToClipboard,
} from "../ui/index.ts";
import { FileDragCounter } from "../ui/lib/file-drag.ts";
import { DiagnosticsLimits } from "./diagnostics-limits.ts";
import { PROBLEM_CATEGORIES, type ProblemCategoryValue, type ReportRequest, type ReportResult } from "./problem-report.ts";
import { IMAGE_TYPES } from "./report-files.ts";
import { PrepareImageError, type PreparedImage } from "./screenshot-preparer.ts";
import { addedAnnouncement, formatFileSize, PASTED_SCREENSHOT_NAME, pickScreenshots } from "./screenshot-items.ts";

export interface ReportSession {
  projectId: string;
  runId: string;
  title: string;
}

export interface ReportClient {
  reportProblem(request: ReportRequest): Promise<ReportResult>;
}

export type ScreenshotPreparerFn = (file: File) => Promise<PreparedImage>;

export interface ReportProblemDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  reportClient: ReportClient;
  prepareScreenshot: ScreenshotPreparerFn;
  source: "app" | "browser";
  session?: ReportSession;
}

interface ScreenshotItem {
  id: string;
  name: string;
  previewUrl: string;
  status: "preparing" | "ready";
  prepared?: PreparedImage;
}

export const DialogTexts = Object.freeze({
  emptyDescription: "Describe the problem so we can look into it.",
  longDescription: "Keep it under 5,000 characters.",
  rateLimited: "You've sent several reports recently. Try again in a little while.",
  failed: "We couldn't send your report. Check your connection and try again; what you wrote is still here.",
  notPrepared: "That image couldn't be prepared.",
});

let screenshotCounter = 0;

function previewUrlOf(file: File): string {
  try {
    return URL.createObjectURL(file);
  } catch {
    return "";
  }
}

function releasePreview(url: string): void {
  if (!url) return;
  try {
    URL.revokeObjectURL(url);
  } catch {
    // Already released.
  }
}

function descriptionError(text: string): string | null {
  const trimmed = text.trim();
  if (!trimmed) return DialogTexts.emptyDescription;
  if (trimmed.length > DiagnosticsLimits.descriptionChars) return DialogTexts.longDescription;
  return null;
}

function failureText(error: unknown): string {
  return ConnectError.from(error).code === Code.ResourceExhausted ? DialogTexts.rateLimited : DialogTexts.failed;
}

function copyReference(reference: string): void {
  void tryCopyToClipboard(reference).then((copied) => {
    if (copied) toast.success("Reference copied");
    else toast.error("Couldn't copy the reference", { description: `Select it instead: ${reference}` });
  });
}

function announceSent(result: ReportResult): void {
  const action = { label: "Copy", onClick: () => copyReference(result.reference) };
  if (result.unattached.length === 0) {
    toast.success("Report sent", { description: `Reference ${result.reference}. Quote it if you contact support.`, action });
  } else {
    toast.warning("Report sent without some files", {
      description: `Reference ${result.reference}. These couldn't be attached: ${result.unattached.join(", ")}.`,
      action,
    });
  }
}

interface CheckRowProps {
  label: string;
  explanation: string;
  checked: boolean;
  disabled: boolean;
  onChange: (checked: boolean) => void;
}

function CheckRow({ label, explanation, checked, disabled, onChange }: CheckRowProps) {
  return (
    <label className="flex items-start gap-3 text-sm">
      <Checkbox checked={checked} disabled={disabled} onCheckedChange={(next) => onChange(next === true)} aria-label={label} />
      <span className="flex flex-col gap-1">
        <span className="font-medium">{label}</span>
        <span className="text-muted-foreground">{explanation}</span>
      </span>
    </label>
  );
}

export default function ReportProblemDialog({ open, onOpenChange, reportClient, prepareScreenshot, source, session }: ReportProblemDialogProps) {
  const defaultCategory: ProblemCategoryValue = session ? "session" : "bug";
  const [category, setCategory] = useState<ProblemCategoryValue>(defaultCategory);
  const [description, setDescription] = useState("");
  const [showDescriptionError, setShowDescriptionError] = useState(false);
  const [items, setItems] = useState<ScreenshotItem[]>([]);
  const [screenshotError, setScreenshotError] = useState("");
  const [announcement, setAnnouncement] = useState("");
  const [includeDiagnostics, setIncludeDiagnostics] = useState(true);
  const [contactOk, setContactOk] = useState(false);
  const [sending, setSending] = useState(false);
  const [progress, setProgress] = useState(0);
  const [sendError, setSendError] = useState("");
  const [dragOver, setDragOver] = useState(false);
  const form = useRef<HTMLFormElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const dragCounter = useRef(new FileDragCounter());
  const itemsRef = useRef(items);
  itemsRef.current = items;
  const mounted = useRef(true);

  const reset = useCallback(() => {
    for (const item of itemsRef.current) releasePreview(item.previewUrl);
    setCategory(defaultCategory);
    setDescription("");
    setShowDescriptionError(false);
    setItems([]);
    setScreenshotError("");
    setAnnouncement("");
    setIncludeDiagnostics(true);
    setContactOk(false);
    setProgress(0);
    setSendError("");
    setDragOver(false);
  }, [defaultCategory]);

  // Leaving the page releases the previews too.
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      for (const item of itemsRef.current) releasePreview(item.previewUrl);
    };
  }, []);

  const changeOpen = (next: boolean) => {
    if (sending) return;
    if (!next) reset();
    onOpenChange(next);
  };

  const addFiles = (files: readonly File[]) => {
    if (sending || files.length === 0) return;
    const { accepted, error } = pickScreenshots(files, itemsRef.current.length);
    setScreenshotError(error);
    if (accepted.length === 0) return;
    const added: ScreenshotItem[] = accepted.map((file) => ({
      id: `shot-${++screenshotCounter}`,
      name: file.name || PASTED_SCREENSHOT_NAME,
      previewUrl: previewUrlOf(file),
      status: "preparing",
    }));
    setItems((current) => [...current, ...added]);
    setAnnouncement(addedAnnouncement(added.length));
    accepted.forEach((file, index) => {
      const item = added[index]!;
      prepareScreenshot(file).then(
        (prepared) => {
          if (!mounted.current) return;
          setItems((current) => current.map((entry) => (entry.id === item.id ? { ...entry, status: "ready", prepared } : entry)));
        },
        (failure: unknown) => {
          if (!mounted.current) return;
          releasePreview(item.previewUrl);
          setItems((current) => current.filter((entry) => entry.id !== item.id));
          const reason = failure instanceof PrepareImageError ? failure.message : DialogTexts.notPrepared;
          setScreenshotError(`${item.name}: ${reason}`);
        },
      );
    });
  };

  const removeItem = (item: ScreenshotItem) => {
    releasePreview(item.previewUrl);
    setItems((current) => current.filter((entry) => entry.id !== item.id));
    setScreenshotError("");
    setAnnouncement(`Removed ${item.name}`);
  };

  const onPaste = (event: ClipboardEvent<HTMLFormElement>) => {
    const files = Array.from(event.clipboardData?.files ?? []).filter((file) => file.type.startsWith("image/"));
    if (files.length === 0) return;
    event.preventDefault();
    addFiles(files);
  };

  const onDragEnter = (event: DragEvent) => setDragOver(dragCounter.current.enter(event.dataTransfer?.types));
  const onDragLeave = (event: DragEvent) => setDragOver(dragCounter.current.leave(event.dataTransfer?.types));
  const onDragOver = (event: DragEvent) => {
    if (FileDragCounter.carriesFiles(event.dataTransfer?.types)) event.preventDefault();
  };
  const onDrop = (event: DragEvent) => {
    if (!FileDragCounter.carriesFiles(event.dataTransfer?.types)) return;
    event.preventDefault();
    setDragOver(dragCounter.current.reset());
    addFiles(Array.from(event.dataTransfer.files));
  };

  const preparing = items.some((item) => item.status === "preparing");
  const error = descriptionError(description);

  const send = async (event?: FormEvent) => {
    event?.preventDefault();
    if (sending || preparing) return;
    if (error) {
      setShowDescriptionError(true);
      form.current?.querySelector<HTMLTextAreaElement>("textarea")?.focus();
      return;
    }
    setSending(true);
    setSendError("");
    setProgress(0);
    try {
      const result = await reportClient.reportProblem({
        category,
        description: description.trim(),
        includeDiagnostics,
        contactOk,
        images: items.flatMap((item) => (item.prepared ? [item.prepared] : [])),
        onProgress: (fraction) => {
          if (mounted.current) setProgress(fraction);
        },
      });
      if (!mounted.current) return;
      setSending(false);
      reset();
      onOpenChange(false);
      announceSent(result);
    } catch (failure) {
      if (!mounted.current) return;
      setSending(false);
      setSendError(failureText(failure));
    }
  };

  const full = items.length >= DiagnosticsLimits.images;
  const explanation = `Your recent steps, console messages and errors from this ${source}, so we can find the cause. Never your prompts, messages or code.`;

  return (
    <Dialog open={open} onOpenChange={changeOpen} disablePointerDismissal={sending}>
      <DialogContent data-slot="report-problem-dialog" showCloseButton={!sending}>
        <form ref={form} className="flex min-h-0 flex-col gap-4" onSubmit={send} onPaste={onPaste} noValidate>
          <DialogHeader>
            <DialogTitle>{session ? "Report this session" : "Report a problem"}</DialogTitle>
            <DialogDescription>
              {session
                ? "Tell us what went wrong in this session. The report names it, so we can look at it. A person on the Mirtolex team reads every report."
                : "Tell us what went wrong. A person on the Mirtolex team reads every report."}
            </DialogDescription>
          </DialogHeader>
          <DialogBody className="flex flex-col gap-5">
            {session && (
              <div data-slot="report-session" className="flex items-baseline gap-2 text-sm">
                <span className="text-muted-foreground">Session</span>
                <span className="truncate font-medium">{session.title}</span>
              </div>
            )}

            <Field>
              <FieldLabel>What is it about?</FieldLabel>
              <Select
                items={PROBLEM_CATEGORIES}
                value={category}
                onValueChange={(value) => value && setCategory(value as ProblemCategoryValue)}
                disabled={sending}
              >
                <SelectTrigger className="w-full" aria-label="What is it about?">
                  <SelectValue />
                </SelectTrigger>
                <SelectContent>
                  {PROBLEM_CATEGORIES.map((option) => (
                    <SelectItem key={option.value} value={option.value}>
                      {option.label}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            </Field>

            <Field invalid={showDescriptionError && error !== null}>
              <FieldLabel>What happened?</FieldLabel>
              <Textarea
                rows={4}
                className="max-h-48 resize-y [field-sizing:content]"
                placeholder="What were you doing, what did you expect, and what happened instead?"
                value={description}
                disabled={sending}
                aria-invalid={showDescriptionError && error !== null ? true : undefined}
                onChange={(event) => setDescription(event.target.value)}
                onBlur={() => {
                  if (description) setShowDescriptionError(true);
                }}
              />
              <div className="flex items-start gap-2">
                <FieldDescription>Include what you clicked and any message you saw.</FieldDescription>
                <FieldCounter max={DiagnosticsLimits.descriptionChars} />
              </div>
              <FieldError errors={showDescriptionError && error ? [error] : []} />
            </Field>

            <section
              data-slot="report-screenshots"
              aria-label="Screenshots"
              data-drag-over={dragOver ? "" : undefined}
              className="relative flex flex-col gap-2 rounded-lg data-[drag-over]:ring-2 data-[drag-over]:ring-focus-ring"
              onDragEnter={onDragEnter}
              onDragLeave={onDragLeave}
              onDragOver={onDragOver}
              onDrop={onDrop}
            >
              <div className="flex items-center justify-between gap-2">
                <span className="text-sm font-medium">Screenshots</span>
                <Button
                  type="button"
                  variant="outline"
                  size="sm"
                  data-diagnostics-name="Report a problem: add screenshots"
                  disabled={sending || full}
                  onClick={() => fileInput.current?.click()}
                >
                  Add screenshots
                </Button>
                <input
                  ref={fileInput}
                  type="file"
                  multiple
                  hidden
                  accept={IMAGE_TYPES.join(",")}
                  aria-label="Choose screenshots"
                  onChange={(event) => {
                    addFiles(Array.from(event.target.files ?? []));
                    event.target.value = "";
                  }}
                />
              </div>
              <p className="text-sm text-muted-foreground">Optional. PNG, JPEG or WebP, up to 5. Choose, paste or drop images here.</p>
              {items.length > 0 && (
                <ul data-slot="report-screenshot-list" className="flex flex-col gap-2">
                  {items.map((item) => (
                    <li key={item.id} data-slot="report-screenshot" data-status={item.status} className="flex items-center gap-3 text-sm">
                      {item.previewUrl ? (
                        <img src={item.previewUrl} alt="" className="size-10 shrink-0 rounded border border-border object-cover" />
                      ) : (
                        <span className="size-10 shrink-0 rounded border border-border bg-muted" />
                      )}
                      <span className="min-w-0 flex-1 truncate">{item.name}</span>
                      <span className="shrink-0 text-muted-foreground">
                        {item.status === "ready" && item.prepared ? formatFileSize(item.prepared.bytes.size) : "Preparing"}
                      </span>
                      <Button
                        type="button"
                        variant="ghost"
                        size="xs"
                        aria-label={`Remove ${item.name}`}
                        disabled={sending}
                        onClick={() => removeItem(item)}
                      >
                        Remove
                      </Button>
                    </li>
                  ))}
                </ul>
              )}
              <p data-slot="report-screenshot-error" role="alert" className="min-h-0 text-sm text-destructive empty:hidden">
                {screenshotError}
              </p>
              {dragOver && (
                <div className="pointer-events-none absolute inset-0 flex items-center justify-center rounded-lg bg-background/90 text-sm font-medium">
                  Drop screenshots to attach
                </div>
              )}
              <span role="status" className="sr-only">
                {announcement}
              </span>
            </section>

            <CheckRow label="Include logs and diagnostics" explanation={explanation} checked={includeDiagnostics} disabled={sending} onChange={setIncludeDiagnostics} />
            <CheckRow
              label="You may contact me about this report"
              explanation="We'll write to the email on your account."
              checked={contactOk}
              disabled={sending}
              onChange={setContactOk}
            />

            {sending && items.length > 0 && (
              <div className="flex flex-col gap-1 text-sm">
                <span>Uploading screenshots</span>
                <Progress value={Math.round(progress * 100)} aria-label="Uploading screenshots" />
              </div>
            )}
            {sendError && (
              <p data-slot="report-send-error" role="alert" className="text-sm text-destructive">
                {sendError}
              </p>
            )}
          </DialogBody>
          <DialogFooter>
            <Button type="button" variant="outline" data-diagnostics-name="Report a problem: cancel" disabled={sending} onClick={() => changeOpen(false)}>
              Cancel
            </Button>
            <Button type="submit" data-diagnostics-name="Report a problem: send" disabled={sending || preparing} aria-busy={sending || undefined}>
              {sending ? "Sending" : "Send report"}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
