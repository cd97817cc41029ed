// A throw-away certificate authority made with the openssl command, with one server certificate
// for the given names ("IP:…" for addresses, DNS names otherwise).
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export interface TestCa {
  folder: string;
  caFile: string;
  caPem: string;
  certPem: string;
  keyPem: string;
  remove(): void;
}

export function makeTestCa(names: string[]): TestCa {
  const folder = mkdtempSync(join(tmpdir(), "mzx-identity-ca-"));
  const file = (name: string) => join(folder, name);
  const openssl = (...args: string[]) => execFileSync("openssl", args, { stdio: "ignore" });
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  const altNames = names.map((name) => (name.startsWith("IP:") ? name : `DNS:${name}`)).join(",");
  writeFileSync(file("server.ext"), `subjectAltName=${altNames}\nextendedKeyUsage=serverAuth\n`);
  openssl("req", "-x509", ...ec, "-days", "2", "-subj", "/CN=Mirtolex Identity Test CA",
    "-keyout", file("ca.key"), "-out", file("ca.pem"));
  openssl("req", ...ec, "-subj", "/CN=identity stand-in", "-keyout", file("server.key"),
    "-out", file("server.csr"));
  openssl("x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"),
    "-CAcreateserial", "-days", "2", "-extfile", file("server.ext"), "-out", file("server.pem"));
  return {
    folder,
    caFile: file("ca.pem"),
    caPem: readFileSync(file("ca.pem"), "utf8"),
    certPem: readFileSync(file("server.pem"), "utf8"),
    keyPem: readFileSync(file("server.key"), "utf8"),
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}
