// A throw-away certificate authority and a server certificate for 127.0.0.1, made
// with the openssl CLI in a temporary folder; nothing here is ever committed.
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

export interface TestCertificates {
  /** PEM of the test CA: what a client must trust. */
  readonly caCertificate: string;
  /** PEM of the server certificate, valid for 127.0.0.1 and localhost. */
  readonly serverCertificate: string;
  readonly serverKey: string;
}

let cached: Promise<TestCertificates> | undefined;

/** One set per process: making keys is the slow part, and tests only need them to differ from real ones. */
export function testCertificates(): Promise<TestCertificates> {
  cached ??= makeTestCertificates();
  return cached;
}

async function makeTestCertificates(): Promise<TestCertificates> {
  const dir = await mkdtemp(join(tmpdir(), "mzx-control-plane-ca-"));
  const path = (name: string) => join(dir, name);
  const openssl = (...args: string[]) => run("openssl", args);
  const ecKey = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  try {
    await openssl("req", "-x509", ...ecKey, "-keyout", path("ca.key"), "-out", path("ca.pem"),
      "-days", "2", "-subj", "/CN=Mirtolex test CA",
      "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign");
    await openssl("req", "-new", ...ecKey, "-keyout", path("server.key"), "-out", path("server.csr"),
      "-subj", "/CN=127.0.0.1");
    await writeFile(path("server.ext"), [
      "basicConstraints=CA:FALSE",
      "keyUsage=critical,digitalSignature",
      "extendedKeyUsage=serverAuth",
      "subjectAltName=IP:127.0.0.1,DNS:localhost",
      "",
    ].join("\n"));
    await openssl("x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
      "-CAcreateserial", "-days", "2", "-extfile", path("server.ext"), "-out", path("server.pem"));
    const [caCertificate, serverCertificate, serverKey] = await Promise.all(
      ["ca.pem", "server.pem", "server.key"].map((name) => readFile(path(name), "utf8")),
    );
    return { caCertificate: caCertificate!, serverCertificate: serverCertificate!, serverKey: serverKey! };
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}
