// The product's content-security policy, as the shell sends it with HTML documents.

import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { resolve } from "node:path";

const printConfig = resolve("build/dev/tools/mzx_print_config");

interface Deployment {
  apiDomain: string;
  sandboxDomain: string;
  crashReportOrigin: string;
  analyticsOrigin: string;
  analyticsAssetsOrigin: string;
}

// Built from the deployment values in the policy's own order, for when the configuration tool
// has not been built in this tree.
function policyFromDeployment(): string {
  const deployment = JSON.parse(readFileSync("config/deployment.json", "utf8")) as Deployment;
  const ipc = ["mzx:", "http://ipc.localhost"];
  const hosts = ["us", "in", "us-staging", "in-staging", "us-dev", "in-dev"];
  const connect = [
    "'self'",
    ...ipc,
    ...hosts.map((host) => `https://${host}.${deployment.apiDomain}`),
    ...hosts.map((host) => `wss://${host}.${deployment.sandboxDomain}`),
    deployment.crashReportOrigin,
    deployment.analyticsOrigin,
    deployment.analyticsAssetsOrigin,
  ];
  return [
    `default-src 'self' ${ipc.join(" ")}`,
    `connect-src ${connect.join(" ")}`,
    "img-src 'self' data: blob:",
    "font-src 'self' data:",
    "style-src 'self' 'unsafe-inline'",
    "script-src 'self'",
    "object-src 'none'",
    "base-uri 'none'",
    "frame-ancestors 'none'",
  ].join("; ");
}

export function contentSecurityPolicy(distFolder: string): string {
  if (existsSync(printConfig)) {
    const printed = execFileSync(printConfig, [distFolder], { encoding: "utf8" });
    const line = printed.split("\n").find((text) => text.includes("default-src"));
    if (line) return line.replace(/^[^:]*content[- ]security[- ]policy[^:]*:\s*/i, "").trim();
  }
  return policyFromDeployment();
}
