// The images a tool returned: inline ones from the agent's base64, and attachment images that
// load a preview near the viewport and open their original in a dialog.
import { useEffect, useRef, useState } from "react";

import type { AttachmentRecord } from "../../api/models/attachment-record.ts";
import { useAttachmentAdapter } from "../../attachments/attachment-adapter-context.tsx";
import { useDownload, useNearViewport, usePreview } from "../../attachments/use-attachment-previews.ts";
import { previewLimiter, type PreviewLimiter } from "../../attachments/preview-limiter.ts";
import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, Spinner } from "../../ui/index.ts";
import type { InlineImage, ToolImage } from "../transcript/transcript-message.ts";
import { ToolImageTexts as T } from "./tool-card-texts.ts";

const imageAlt = (noun: string, index: number, count: number) => (count === 1 ? noun : `${noun} ${index + 1} of ${count}`);

function InlineImages({ images, noun }: { images: readonly InlineImage[]; noun: string }) {
  const [shown, setShown] = useState<number | null>(null);
  const image = shown === null ? undefined : images[shown];
  const alt = (index: number) => imageAlt(noun, index, images.length);
  return (
    <div className="flex flex-wrap gap-2" data-tool-images>
      {images.map((each, index) => (
        <button key={index} type="button" aria-label="View image" className="overflow-hidden rounded border" onClick={() => setShown(index)}>
          <img alt={alt(index)} src={`data:${each.mimeType};base64,${each.data}`} className="h-24 w-auto object-cover" />
        </button>
      ))}
      <Dialog open={image !== undefined} onOpenChange={(open) => !open && setShown(null)}>
        {image ? (
          <DialogContent>
            <DialogTitle>{alt(shown!)}</DialogTitle>
            <DialogDescription>Image returned by the tool</DialogDescription>
            <img alt={alt(shown!)} src={`data:${image.mimeType};base64,${image.data}`} className="max-h-[70vh] w-auto" />
          </DialogContent>
        ) : null}
      </Dialog>
    </div>
  );
}

// The shell hands images over as data URLs; nothing else goes into an image's source.
const isPageImageUrl = (url: string) => url.startsWith("data:") || url.startsWith("blob:");

type OriginalState = { readonly kind: "loading" } | { readonly kind: "ready"; readonly url: string } | { readonly kind: "failed" } | { readonly kind: "broken" };

/** The dialog's original image, loaded while it is open; a later open keeps a loaded one. */
function useOriginal(attachmentId: string, open: boolean) {
  const adapter = useAttachmentAdapter();
  const [state, setState] = useState<OriginalState>({ kind: "loading" });
  const [attempt, setAttempt] = useState(0);
  const loaded = state.kind === "ready" || state.kind === "broken";
  useEffect(() => {
    if (!open || loaded) return;
    const controller = new AbortController();
    setState({ kind: "loading" });
    adapter.getAttachmentOriginalImageUrl(attachmentId, controller.signal).then(
      (url) => !controller.signal.aborted && setState(isPageImageUrl(url) ? { kind: "ready", url } : { kind: "failed" }),
      () => !controller.signal.aborted && setState({ kind: "failed" }),
    );
    return () => controller.abort();
    // `loaded` is left out: the effect sets the state it would react to.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [adapter, attachmentId, open, attempt]);
  return { state, retry: () => setAttempt((value) => value + 1), broken: () => setState({ kind: "broken" }) };
}

function OriginalDialog({ attachment, open, onOpenChange }: { attachment: AttachmentRecord; open: boolean; onOpenChange: (open: boolean) => void }) {
  const original = useOriginal(attachment.id, open);
  const download = useDownload(attachment);
  const { state } = original;
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent size="lg" data-original-image={attachment.id}>
        <DialogHeader>
          <DialogTitle>{T.dialogTitle(attachment.width, attachment.height)}</DialogTitle>
          <DialogDescription className="sr-only">{attachment.name}</DialogDescription>
        </DialogHeader>
        {state.kind === "loading" ? (
          <p role="status" className="flex items-center gap-2 text-muted-foreground">
            <Spinner size="sm" aria-hidden /> {T.loadingOriginal}
          </p>
        ) : state.kind === "failed" ? (
          <div role="alert" className="flex flex-col items-start gap-2">
            <p>{T.originalUnavailable}</p>
            <Button variant="outline" size="sm" onClick={original.retry}>
              {T.retryOriginal}
            </Button>
          </div>
        ) : state.kind === "broken" ? (
          <p role="alert">{T.originalBroken}</p>
        ) : (
          <img src={state.url} alt={attachment.name} onError={original.broken} className="mx-auto block max-h-[75vh] w-auto max-w-full object-contain" />
        )}
        <div className="flex flex-col items-start gap-1">
          <Button variant="outline" size="sm" disabled={download.state === "running"} aria-busy={download.state === "running" || undefined} onClick={download.start}>
            {T.download}
          </Button>
          {download.state === "failed" ? <p role="alert" className="text-destructive text-[length:var(--chat-caption-size)]">{T.downloadFailed}</p> : null}
        </div>
      </DialogContent>
    </Dialog>
  );
}

const SAVING: ReadonlySet<AttachmentRecord["status"]> = new Set(["pending_upload", "processing"]);

export function ToolAttachmentImage({ attachment, limiter = previewLimiter }: { attachment: AttachmentRecord; limiter?: PreviewLimiter }) {
  const ref = useRef<HTMLDivElement>(null);
  const near = useNearViewport(ref);
  const ready = attachment.status === "ready";
  const preview = usePreview(attachment.id, ready && near, limiter);
  const [open, setOpen] = useState(false);
  const note = (text: string) => <p className="text-muted-foreground text-[length:var(--chat-caption-size)]">{text}</p>;

  let body;
  if (SAVING.has(attachment.status)) body = note(T.saving);
  else if (!ready) body = note(T.unavailable(attachment.name));
  else if (preview.kind === "failed" || (preview.kind === "ready" && !isPageImageUrl(preview.url))) {
    body = (
      <div className="flex items-center gap-2">
        {note(T.previewFailed)}
        <Button variant="outline" size="sm" onClick={preview.retry}>
          {T.retryPreview}
        </Button>
      </div>
    );
  } else if (preview.kind === "ready") {
    body = (
      <>
        <button type="button" aria-label={T.open(attachment.name)} className="block overflow-hidden rounded border" onClick={() => setOpen(true)}>
          <img src={preview.url} alt={attachment.name} {...(attachment.width && attachment.height ? { width: attachment.width, height: attachment.height } : {})} className="block h-auto max-h-64 w-auto max-w-full object-contain" />
        </button>
        <OriginalDialog attachment={attachment} open={open} onOpenChange={setOpen} />
      </>
    );
  } else {
    body = (
      <p role="status" className="flex items-center gap-2 text-muted-foreground text-[length:var(--chat-caption-size)]">
        <Spinner size="sm" aria-hidden /> {T.loading}
      </p>
    );
  }
  return (
    <div ref={ref} data-tool-attachment={attachment.id} className="flex min-w-0 flex-col gap-1">
      {body}
    </div>
  );
}

const isImageData = (image: ToolImage): image is InlineImage =>
  "data" in image && typeof image.data === "string" && typeof image.mimeType === "string" && /^image\/[\w.+-]+$/.test(image.mimeType);

export function ToolImages({ images, noun = "Screenshot" }: { images: readonly ToolImage[]; noun?: string }) {
  const inline = images.filter(isImageData);
  const attachments = images.flatMap((image) => ("attachment" in image ? [image.attachment] : []));
  return (
    <>
      {inline.length > 0 ? <InlineImages images={inline} noun={noun} /> : null}
      {attachments.map((attachment) => (
        <ToolAttachmentImage key={attachment.id} attachment={attachment} />
      ))}
    </>
  );
}
