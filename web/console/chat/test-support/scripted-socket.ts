// A socket the test plays the server side of; each channel's fake adds its own frames.
import type { AttachSocket } from "../acp-client-options.ts";

export class ScriptedSocket<Frame = Record<string, unknown>> implements AttachSocket {
  readyState = 0;
  protocol = "";
  binaryType = "blob";
  readonly sent: Frame[] = [];
  closedWith: { code?: number; reason?: string } | undefined;
  onopen: AttachSocket["onopen"] = null;
  onmessage: AttachSocket["onmessage"] = null;
  onerror: AttachSocket["onerror"] = null;
  onclose: AttachSocket["onclose"] = null;

  constructor(
    readonly url: string,
    readonly subprotocol: string,
  ) {}

  send(text: string): void {
    if (this.readyState !== 1) throw new Error("not open");
    this.sent.push(JSON.parse(text) as Frame);
  }

  close(code?: number, reason?: string): void {
    if (this.closedWith) return;
    this.closedWith = { code, reason };
    this.readyState = 2;
    // As in a browser, the close event comes later.
    queueMicrotask(() => this.finishClose(code ?? 1005, reason ?? ""));
  }

  // ---- the server's side ----

  open(protocol: string): void {
    this.protocol = protocol;
    this.readyState = 1;
    this.onopen?.({});
  }

  drop(code = 1006, reason = ""): void {
    this.closedWith ??= { code, reason };
    this.finishClose(code, reason);
  }

  finishClose(code: number, reason: string): void {
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.onclose?.({ code, reason });
  }
}
