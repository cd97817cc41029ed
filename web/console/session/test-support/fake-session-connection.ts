import type { AttachmentRole, PresenceEntry } from "../../chat/acp-client-options.ts";
import type { AttachPhase } from "../../chat/attach-status.ts";
import type { AcpClientCallbacks } from "../../chat/acp-client-options.ts";
import type { SessionConnection, SessionConnectionOptions } from "../session-connection.ts";

type Command = Exclude<keyof SessionConnection, "ready" | "attachmentRole" | "presence" | "presenceReported" | "start" | "setOnline" | "reconnectNow" | "dispose">;

/** A chat connection whose commands are recorded and answer as the test says. */
export class FakeSessionConnection implements SessionConnection {
  ready = false;
  attachmentRole: AttachmentRole = "controller";
  presence: readonly PresenceEntry[] = [];
  presenceReported = false;
  online: boolean | undefined;
  started = false;
  disposed = false;
  reconnects = 0;
  readonly calls: { command: Command; args: unknown[] }[] = [];
  /** Commands that answer false, as when the frame could not be sent. */
  readonly refused = new Set<Command>();

  constructor(readonly options: SessionConnectionOptions) {}

  get callbacks(): AcpClientCallbacks {
    return this.options.callbacks;
  }

  start(): void {
    this.started = true;
  }
  setOnline(online: boolean): void {
    this.online = online;
  }
  reconnectNow(): void {
    this.reconnects += 1;
  }
  dispose(): void {
    this.disposed = true;
  }

  phase(phase: AttachPhase): void {
    this.ready = phase === "ready";
    this.callbacks.onStatus?.({ phase, attempt: 0, message: phase });
  }

  callsOf(command: Command): unknown[][] {
    return this.calls.filter((call) => call.command === command).map((call) => call.args);
  }

  #command(command: Command, args: unknown[]): boolean {
    this.calls.push({ command, args });
    return !this.refused.has(command);
  }

  sendPrompt = (...args: unknown[]) => this.#command("sendPrompt", args);
  cancelTurn = () => this.#command("cancelTurn", []);
  respondPermission = (...args: unknown[]) => this.#command("respondPermission", args);
  respondAskUser = (...args: unknown[]) => this.#command("respondAskUser", args);
  respondUrlElicitation = (...args: unknown[]) => this.#command("respondUrlElicitation", args);
  setMode = (...args: unknown[]) => this.#command("setMode", args);
  setModel = (...args: unknown[]) => this.#command("setModel", args);
  setEffort = (...args: unknown[]) => this.#command("setEffort", args);
  setEmulatedPlanMode = (...args: unknown[]) => this.#command("setEmulatedPlanMode", args);
  setConfigOption = (...args: unknown[]) => this.#command("setConfigOption", args);
  withdrawQueuedPrompt = (...args: unknown[]) => this.#command("withdrawQueuedPrompt", args);
  takeControl = () => this.#command("takeControl", []);
  stopBackgroundTask = (...args: unknown[]) => this.#command("stopBackgroundTask", args);
  clearGoal = () => this.#command("clearGoal", []);
  requestSnapshot = () => this.#command("requestSnapshot", []);
  sendTyping = (...args: unknown[]) => this.#command("sendTyping", args);
}
