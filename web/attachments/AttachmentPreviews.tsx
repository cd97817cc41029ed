// The gallery under a transcript message: images in a row, other files as cards, each tile
// fetching its preview only once it nears the visible area.
import { useRef, useState, type ComponentProps, type ReactNode } from "react";

import type { AttachmentRecord } from "../api/models/attachment-record.ts";
import {
  Alert,
  AlertDescription,
  Attachment,
  AttachmentAction,
  AttachmentActions,
  AttachmentContent,
  AttachmentDescription,
  AttachmentMedia,
  AttachmentTitle,
  cn,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  DialogTrigger,
  Spinner,
} from "../ui/index.ts";
import { useDownload, useNearViewport, usePreview } from "./use-attachment-previews.ts";
import {
  DOWNLOAD_UNAVAILABLE,
  fileIconKind,
  formatAttachmentSize,
  PREVIEW_UNAVAILABLE,
  splitAttachments,
  unavailableText,
  UNNAMED_FILE,
  type FileIconKind,
} from "./attachment-tiles.ts";
import { previewLimiter, type PreviewLimiter } from "./preview-limiter.ts";

function Line({ children, ...props }: ComponentProps<"svg"> & { children: ReactNode }) {
  return (
    <svg viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" {...props}>
      {children}
    </svg>
  );
}

const FILE_ICONS: Readonly<Record<FileIconKind | "broken" | "download", ReactNode>> = {
  image: <path d="M4 5h16v14H4zM4 15l4-4 4 4 3-3 5 5M15 9h.01" />,
  document: <path d="M6 3h8l4 4v14H6zM14 3v4h4M9 12h6M9 16h6" />,
  json: <path d="M8 4c-2 0-2 2-2 4s-2 4-2 4 2 0 2 4 0 4 2 4M16 4c2 0 2 2 2 4s2 4 2 4-2 0-2 4 0 4-2 4" />,
  audio: <path d="M9 18V6l10-2v12M9 18a3 3 0 1 1-6 0 3 3 0 0 1 6 0zM19 16a3 3 0 1 1-6 0 3 3 0 0 1 6 0z" />,
  video: <path d="M3 6h13v12H3zM16 10l5-3v10l-5-3" />,
  file: <path d="M6 3h8l4 4v14H6zM14 3v4h4" />,
  broken: <path d="M4 5h16v14H4zM4 15l4-4 3 3M14 5l-2 6 3 2-2 6" />,
  download: <path d="M12 4v12M7 11l5 5 5-5M5 20h14" />,
};

function Icon({ kind, className }: { kind: keyof typeof FILE_ICONS; className?: string }) {
  return <Line className={className}>{FILE_ICONS[kind]}</Line>;
}

function displayName(attachment: AttachmentRecord): string {
  return attachment.name === "" ? UNNAMED_FILE : attachment.name;
}

function DownloadButton({ name, running, onClick }: { name: string; running: boolean; onClick: () => void }) {
  return (
    <AttachmentAction aria-label={`Download ${name}`} aria-busy={running || undefined} disabled={running} onClick={onClick}>
      {running ? <Spinner size="sm" label={`Downloading ${name}`} /> : <Icon kind="download" />}
    </AttachmentAction>
  );
}

function Note({ children }: { children: string }) {
  return (
    <Alert variant="destructive" appearance="soft" className="px-2 py-1 text-xs">
      <AlertDescription>{children}</AlertDescription>
    </Alert>
  );
}

function FileCard({ attachment, running, onDownload }: { attachment: AttachmentRecord; running: boolean; onDownload: () => void }) {
  const name = displayName(attachment);
  return (
    <Attachment data-attachment-card="" className="w-full">
      <AttachmentMedia>
        <Icon kind={fileIconKind(attachment.mimeType)} />
      </AttachmentMedia>
      <AttachmentContent>
        <AttachmentTitle title={name}>{name}</AttachmentTitle>
        <AttachmentDescription>{formatAttachmentSize(attachment.sizeBytes)}</AttachmentDescription>
      </AttachmentContent>
      <AttachmentActions>
        <DownloadButton name={name} running={running} onClick={onDownload} />
      </AttachmentActions>
    </Attachment>
  );
}

function ZoomableImage({ attachment, url }: { attachment: AttachmentRecord; url: string }) {
  const [load, setLoad] = useState<"loading" | "loaded" | "broken">("loading");
  const size = attachment.width && attachment.height ? { width: attachment.width, height: attachment.height } : {};
  if (load === "broken") {
    return (
      <div data-image-broken="" role="img" aria-label={displayName(attachment)} className="flex size-32 items-center justify-center rounded-md bg-muted text-muted-foreground">
        <Icon kind="broken" className="size-6" />
      </div>
    );
  }
  return (
    <Dialog>
      <DialogTrigger aria-label="Click to zoom image" className="relative block max-w-full cursor-zoom-in overflow-hidden rounded-md outline-none focus-visible:ring-[3px] focus-visible:ring-focus-ring">
        <img
          src={url}
          alt={displayName(attachment)}
          {...size}
          onLoad={() => setLoad("loaded")}
          onError={() => setLoad("broken")}
          className="block h-auto max-h-64 w-auto max-w-full object-contain"
        />
        {load === "loading" && <span data-image-placeholder="" aria-hidden="true" className="absolute inset-0 animate-pulse bg-muted" />}
      </DialogTrigger>
      <DialogContent className="max-w-[min(90vw,72rem)]">
        <DialogHeader>
          <DialogTitle>{displayName(attachment)}</DialogTitle>
        </DialogHeader>
        <img src={url} alt={displayName(attachment)} className="mx-auto block max-h-[75vh] w-auto max-w-full object-contain" />
      </DialogContent>
    </Dialog>
  );
}

function Tile({ attachment, limiter, wide }: { attachment: AttachmentRecord; limiter: PreviewLimiter; wide: boolean }) {
  const gone = unavailableText(attachment);
  const ref = useRef<HTMLDivElement>(null);
  const near = useNearViewport(ref);
  const image = attachment.previewKind === "image";
  const preview = usePreview(attachment.id, image && near && gone === null, limiter);
  const download = useDownload(attachment);

  if (gone !== null) {
    return (
      <div data-attachment-id={attachment.id} className={wide ? "w-full" : "w-64"}>
        <Alert variant="warning" appearance="soft">
          <AlertDescription>{gone}</AlertDescription>
        </Alert>
      </div>
    );
  }
  const name = displayName(attachment);
  return (
    <div ref={ref} data-attachment-id={attachment.id} data-near={near ? "" : undefined} className={cn("flex min-w-0 flex-col gap-1", wide && "w-full")}>
      {preview.kind === "ready" ? (
        <div className="flex flex-col items-end gap-1">
          <ZoomableImage attachment={attachment} url={preview.url} />
          <div className="flex max-w-full items-center gap-1 text-xs text-muted-foreground">
            <span className="truncate" title={name}>{name}</span>
            <DownloadButton name={name} running={download.state === "running"} onClick={download.start} />
          </div>
        </div>
      ) : (
        <FileCard attachment={attachment} running={download.state === "running"} onDownload={download.start} />
      )}
      {image && preview.kind === "failed" && <p className="text-xs text-muted-foreground">{PREVIEW_UNAVAILABLE}</p>}
      {download.state === "failed" && <Note>{DOWNLOAD_UNAVAILABLE}</Note>}
    </div>
  );
}

export interface AttachmentPreviewsProps {
  readonly attachments: readonly AttachmentRecord[];
  /** The page-wide limiter unless a test gives its own. */
  readonly limiter?: PreviewLimiter;
  readonly className?: string;
}

export function AttachmentPreviews({ attachments, limiter = previewLimiter, className }: AttachmentPreviewsProps) {
  if (attachments.length === 0) return null;
  const { images, files } = splitAttachments(attachments);
  return (
    <div role="group" aria-label="Message attachments" className={cn("flex flex-col gap-2", className)}>
      {images.length > 0 && (
        <div data-attachment-images="" className="flex flex-wrap justify-end gap-2">
          {images.map((attachment) => (
            <Tile key={attachment.id} attachment={attachment} limiter={limiter} wide={false} />
          ))}
        </div>
      )}
      {files.length > 0 && (
        <div data-attachment-files="" className="grid grid-cols-1 gap-2 sm:grid-cols-2">
          {files.map((attachment) => (
            <Tile key={attachment.id} attachment={attachment} limiter={limiter} wide />
          ))}
        </div>
      )}
    </div>
  );
}
