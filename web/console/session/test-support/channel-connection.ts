// The chat attach client as a session connection, for tests against the stand-ins: a socket
// factory of the test's choosing and short reconnect delays, everything else the client's own.
import { AcpAttachClient } from "../../chat/acp-attach-client.ts";
import type { AttachSocketFactory } from "../../chat/acp-client-options.ts";
import type { SessionConnection, SessionConnectionOptions } from "../session-connection.ts";

export function channelConnection(options: SessionConnectionOptions, webSocketFactory: AttachSocketFactory): SessionConnection {
  return new AcpAttachClient({ ...options, webSocketFactory, reconnectBaseMs: 100, reconnectMaxMs: 200 });
}
