// The built console page served under the product's own policy, with the control-plane
// stand-in beside it; the policy is widened only to the loopback stand-ins' ephemeral ports.
import { startControlPlane, type ControlPlane } from "../../testing/control-plane/index.ts";
import { contentSecurityPolicy } from "../ui/policy.ts";
import { serveFolder, type StaticServer } from "../ui/static-server.ts";

export async function serveConsolePage(folder: string): Promise<{ server: StaticServer; plane: ControlPlane }> {
  const productPolicy = contentSecurityPolicy(folder);
  let planeOrigin = "";
  const server = await serveFolder(folder, () => productPolicy.replace("connect-src ", `connect-src ${planeOrigin} ws://127.0.0.1:* `));
  const plane = await startControlPlane({ allowedOrigins: [server.origin] });
  planeOrigin = plane.origin;
  return { server, plane };
}

/** The page's address in organisation "org_a", opened at `path` when one is given. */
export const consoleAddress = (server: StaticServer, plane: ControlPlane, path?: string) =>
  `${server.origin}/index.html?api=${encodeURIComponent(plane.origin)}&org=org_a${path === undefined ? "" : `&path=${encodeURIComponent(path)}`}`;
