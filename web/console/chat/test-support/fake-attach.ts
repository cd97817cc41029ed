// A scripted socket and control plane for driving the chat client on a fake clock.
import { AcpAttachSessionError } from "../attach-errors.ts";
import { ScriptedSocket } from "./scripted-socket.ts";
import type { AttachCredential, AttachSessionApi, CreateAttachSessionRequest, RefreshAttachSessionRequest } from "../attach-session-api.ts";

type Message = Record<string, unknown> & { id?: unknown; method?: string; params?: Record<string, unknown> };

export class FakeSocket extends ScriptedSocket<Message> {
  override protocol = "acp.v1.ndjson";

  override open(protocol = "acp.v1.ndjson"): void {
    super.open(protocol);
  }

  receive(message: unknown): void {
    this.onmessage?.({ data: typeof message === "string" || message instanceof ArrayBuffer ? message : JSON.stringify({ jsonrpc: "2.0", ...(message as object) }) });
  }

  /** The last request sent with this method. */
  request(method: string): Message {
    const found = [...this.sent].reverse().find((message) => message.method === method);
    if (!found) throw new Error(`no ${method} request among ${this.sent.map((m) => m.method).join(", ")}`);
    return found;
  }

  answer(method: string, result: unknown): void {
    this.receive({ id: this.request(method).id, result });
  }

  fail(method: string, code: number, message = "refused", data?: unknown): void {
    this.receive({ id: this.request(method).id, error: { code, message, ...(data !== undefined ? { data } : {}) } });
  }

  /** Answers the auth request as a sandbox would for this binding. */
  authenticate(extra: Record<string, unknown> = {}, binding: Record<string, unknown> = {}): void {
    const params = this.request("$/mzx/auth").params ?? {};
    this.answer("$/mzx/auth", {
      version: 1,
      binding: { runId: params.runId, routeKind: "acp", attachSessionId: params.attachSessionId, runtimeId: params.runtimeId, ...binding },
      head_seq: 0,
      ...extra,
    });
  }
}

export function credential(overrides: Partial<AttachCredential> = {}): AttachCredential {
  return {
    attachUrl: "wss://us.box.example/acp",
    jwt: "token",
    runId: "run_1",
    attachSessionId: "as_1",
    runtimeSessionId: "",
    runtimeId: "rt_1",
    threadId: "th_1",
    assignmentGeneration: 1,
    nativeSessionId: "",
    ...overrides,
  };
}

type Outcome = AttachCredential | Error | ((signal?: AbortSignal) => Promise<AttachCredential>);

/** A control plane that answers from queues, then with its default credential. */
export class FakeAttachSessions implements AttachSessionApi {
  readonly creates: CreateAttachSessionRequest[] = [];
  readonly refreshes: RefreshAttachSessionRequest[] = [];
  readonly createQueue: Outcome[] = [];
  readonly refreshQueue: Outcome[] = [];
  minted = 0;

  constructor(public defaults: () => Partial<AttachCredential> = () => ({})) {}

  get calls(): number {
    return this.creates.length + this.refreshes.length;
  }

  async createRunAttachSession(request: CreateAttachSessionRequest): Promise<AttachCredential> {
    this.creates.push(request);
    return this.#settle(this.createQueue.shift(), request.signal);
  }

  async refreshRunAttachSession(request: RefreshAttachSessionRequest): Promise<AttachCredential> {
    this.refreshes.push(request);
    return this.#settle(this.refreshQueue.shift(), request.signal);
  }

  async #settle(outcome: Outcome | undefined, signal: AbortSignal | undefined): Promise<AttachCredential> {
    this.minted += 1;
    if (outcome instanceof Error) throw outcome;
    if (typeof outcome === "function") return outcome(signal);
    return outcome ?? credential({ jwt: `token-${this.minted}`, ...this.defaults() });
  }
}

export const mintFailure = (status: number) =>
  new AcpAttachSessionError(status >= 500 ? "request_failed" : "request_rejected", `ACP attach session request failed (${status}).`);
