// Sends a test shell's API requests to the control-plane stand-in: a CONNECT proxy that tunnels
// every host to the stand-in's port, and the variables that make the test shells use it and
// accept the stand-in's certificate for the API hosts.
import { writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { connect, type AddressInfo, type Socket } from "node:net";
import { join } from "node:path";

import { testCertificates } from "../../testing/control-plane/index.ts";
import type { ShellProfile } from "./shell.ts";

export interface ApiTunnel {
  readonly port: number;
  /** The hosts the shell asked to reach, as "host:port". */
  readonly hosts: Set<string>;
  /** The loopback port that a host ("host:port") is tunnelled to. */
  portFor(host: string): number;
  routeShell(profile: ShellProfile): Promise<void>;
  close(): void;
}

/** Routes for `startApiTunnel` by host name alone, whatever port the page asked for. */
export function routesByHost(table: Readonly<Record<string, number>>): (host: string) => number | undefined {
  return (host) => table[host.replace(/:\d+$/, "")];
}

/** `routes` sends the hosts it names ("host:port") elsewhere than `target`. */
export async function startApiTunnel(target: number, routes: (host: string) => number | undefined = () => undefined): Promise<ApiTunnel> {
  const hosts = new Set<string>();
  const server: Server = createServer((_request, response) => response.writeHead(405).end());
  server.on("connect", (request, client, head) => {
    hosts.add(request.url ?? "");
    // Without Nagle's wait: a reply written in two pieces would otherwise sit out the other side's
    // delayed acknowledgement (about 40 ms a request, which no real link adds on loopback).
    (client as Socket).setNoDelay(true);
    const upstream = connect({ port: routes(request.url ?? "") ?? target, host: "127.0.0.1", noDelay: true }, () => {
      client.write("HTTP/1.1 200 Connection Established\r\n\r\n");
      upstream.write(head);
      upstream.pipe(client);
      client.pipe(upstream);
    });
    upstream.on("error", () => client.destroy());
    client.on("error", () => upstream.destroy());
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const port = (server.address() as AddressInfo).port;
  return {
    port,
    hosts,
    portFor: (host) => routes(host) ?? target,
    async routeShell(profile) {
      const certificateFile = join(profile.root, "stand-in.pem");
      writeFileSync(certificateFile, (await testCertificates()).serverCertificate);
      profile.env.MZX_TEST_API_PROXY = `http://127.0.0.1:${port}`;
      profile.env.MZX_TEST_API_CERTIFICATE = certificateFile;
    },
    close: () => void server.close(),
  };
}
