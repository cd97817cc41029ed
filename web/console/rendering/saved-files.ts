// Files the rendering views hand to the user: object-URL downloads and their names.

const REVOKE_AFTER_MS = 10_000;

/** "<noun>-<timestamp>.svg", the timestamp being the ISO time without ":", "." and the final "Z". */
export function diagramFileName(noun: string, now: Date = new Date()): string {
  return `${noun}-${now.toISOString().replace(/[:.]/g, "").replace(/Z$/, "")}.svg`;
}

/** Saves a blob under a file name through a download link; the URL is revoked later. */
export function downloadBlob(name: string, blob: Blob, doc: Document = document): void {
  const url = URL.createObjectURL(blob);
  const link = doc.createElement("a");
  link.href = url;
  link.download = name;
  link.rel = "noopener";
  link.style.display = "none";
  doc.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), REVOKE_AFTER_MS);
}

export function downloadText(name: string, text: string, doc?: Document): void {
  downloadBlob(name, new Blob([text], { type: "text/plain;charset=utf-8" }), doc);
}

export function downloadSvg(name: string, svg: string, doc?: Document): void {
  downloadBlob(name, new Blob([svg], { type: "image/svg+xml;charset=utf-8" }), doc);
}
