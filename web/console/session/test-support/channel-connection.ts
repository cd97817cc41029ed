// The chat attach client as a session connection, for tests against the stand-ins: the channel,
// its status, binding and sequence are the client's own; commands it cannot send yet answer false.
import { AcpAttachClient } from "../../chat/acp-attach-client.ts";
import type { AttachSocketFactory } from "../../chat/acp-client-options.ts";
import type { SessionConnection, SessionConnectionOptions } from "../session-connection.ts";

export class ChannelConnection implements SessionConnection {
  readonly client: AcpAttachClient;

  constructor(options: SessionConnectionOptions, webSocketFactory: AttachSocketFactory) {
    this.client = new AcpAttachClient({ ...options, webSocketFactory, reconnectBaseMs: 100, reconnectMaxMs: 200 });
  }

  get ready() {
    return this.client.ready;
  }
  get attachmentRole() {
    return this.client.attachmentRole;
  }
  get presence() {
    return this.client.presence;
  }
  get presenceReported() {
    return this.client.presenceReported;
  }
  start = () => this.client.start();
  setOnline = (online: boolean) => this.client.setOnline(online);
  reconnectNow = () => this.client.reconnectNow();
  dispose = () => this.client.dispose();

  sendPrompt = () => false;
  cancelTurn = () => false;
  respondPermission = () => false;
  respondAskUser = () => false;
  respondUrlElicitation = () => false;
  setMode = () => false;
  setModel = () => false;
  setEffort = () => false;
  setEmulatedPlanMode = () => false;
  setConfigOption = () => false;
  withdrawQueuedPrompt = () => false;
  takeControl = () => false;
  stopBackgroundTask = () => false;
  clearGoal = () => false;
  requestSnapshot = () => false;
  sendTyping = () => false;
}
