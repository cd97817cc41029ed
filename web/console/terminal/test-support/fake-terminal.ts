// A scripted socket and control plane for driving the terminal client on a fake clock.
import { ScriptedSocket } from "../../chat/test-support/scripted-socket.ts";
import { AttachSessionError } from "../attach-session-error.ts";
import type {
  CreateTerminalAttachRequest,
  RefreshTerminalAttachRequest,
  TerminalAttachCredential,
  TerminalAttachSessionApi,
} from "../terminal-attach-session-api.ts";

export type Frame = Record<string, unknown>;

export class FakeTerminalSocket extends ScriptedSocket<Frame> {
  override open(protocol = "mzx.terminal.v1"): void {
    super.open(protocol);
  }

  receive(frame: unknown): void {
    this.onmessage?.({ data: typeof frame === "string" || frame instanceof ArrayBuffer ? frame : JSON.stringify(frame) });
  }

  last(type: string): Frame {
    const found = [...this.sent].reverse().find((frame) => frame.type === type);
    if (!found) throw new Error(`no ${type} frame among ${this.sent.map((f) => f.type).join(", ")}`);
    return found;
  }

  /** Answers the auth frame as a sandbox would for the binding it named. */
  authenticate(overrides: Frame = {}): void {
    const auth = this.last("auth");
    this.receive({ ch: "system", type: "auth_ok", id: auth.id, version: 1, actor: "human", headSeq: 0, binding: auth.binding, ...overrides });
  }

  opened(terminalId = "rt_1", seq?: number): void {
    this.receive({ ch: "terminal", type: "opened", id: terminalId, ...(seq !== undefined ? { seq } : {}) });
  }

  data(text: string, seq?: number, terminalId = "rt_1"): void {
    this.receive({ ch: "terminal", type: "data", id: terminalId, data: Buffer.from(text).toString("base64"), ...(seq !== undefined ? { seq } : {}) });
  }
}

export function terminalCredential(overrides: Partial<TerminalAttachCredential> = {}): TerminalAttachCredential {
  return {
    attachUrl: "wss://us.box.example/terminal",
    jwt: "token",
    runId: "run_1",
    attachSessionId: "as_1",
    runtimeId: "rt_1",
    assignmentGeneration: 1,
    ...overrides,
  };
}

type Outcome = TerminalAttachCredential | Error;

/** A control plane that answers from queues, then with its default credential. */
export class FakeTerminalSessions implements TerminalAttachSessionApi {
  readonly creates: CreateTerminalAttachRequest[] = [];
  readonly refreshes: RefreshTerminalAttachRequest[] = [];
  readonly createQueue: Outcome[] = [];
  readonly refreshQueue: Outcome[] = [];

  constructor(public defaults: () => Partial<TerminalAttachCredential> = () => ({})) {}

  get calls(): number {
    return this.creates.length + this.refreshes.length;
  }

  async createRunAttachSession(request: CreateTerminalAttachRequest): Promise<TerminalAttachCredential> {
    this.creates.push(request);
    return this.#settle(this.createQueue.shift(), { attachSessionId: `as_${this.creates.length}` });
  }

  async refreshRunAttachSession(request: RefreshTerminalAttachRequest): Promise<TerminalAttachCredential> {
    this.refreshes.push(request);
    return this.#settle(this.refreshQueue.shift(), { attachSessionId: request.attachSessionId });
  }

  #settle(outcome: Outcome | undefined, base: Partial<TerminalAttachCredential>): TerminalAttachCredential {
    if (outcome instanceof Error) throw outcome;
    return outcome ?? terminalCredential({ jwt: `token-${this.calls}`, ...base, ...this.defaults() });
  }
}

export const sessionError = (code: AttachSessionError["code"], message = `${code} sentence`) => new AttachSessionError(code, message);
