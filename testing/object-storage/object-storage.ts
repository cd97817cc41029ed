// Object storage for the attachment tests: npm's s3rver behind our own TLS server on 127.0.0.1,
// with a certificate for the storage hosts from a throw-away CA. s3rver does not insist on what
// a presigned URL was signed with, so every request's headers are recorded here for the tests
// to check. URLs are presigned by the AWS SDK for a bucket host under the storage domain; the
// client under test routes that host to this server.
import { createHash } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { Agent, createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { GetObjectCommand, PutObjectCommand, S3Client } from "@aws-sdk/client-s3";
import { getSignedUrl } from "@aws-sdk/s3-request-presigner";
import { NodeHttpHandler } from "@smithy/node-http-handler";
import S3rver from "s3rver";

import { makeTestCa, type TestCa } from "../identity/test-ca.ts";

export const STORAGE_DOMAIN = "storage.mirtolex.com";
export const BUCKET = "attachments";
// s3rver takes "<bucket>.s3.<its endpoint>" as a bucket host.
export const BUCKET_HOST = `${BUCKET}.s3.${STORAGE_DOMAIN}`;

export interface RecordedStorageRequest {
  readonly method: string;
  readonly path: string;
  readonly headers: Readonly<Record<string, string | string[] | undefined>>;
}

export interface ObjectStorage {
  /** 127.0.0.1's port that the bucket host must be routed to. */
  readonly port: number;
  readonly ca: TestCa;
  readonly requests: RecordedStorageRequest[];
  presignPut(key: string, contentType: string): Promise<{ url: string; headers: Record<string, string> }>;
  presignGet(key: string): Promise<string>;
  putObject(key: string, body: Uint8Array, contentType: string): Promise<void>;
  /** The stored bytes, or null when there is no such object. */
  readObject(key: string): Promise<Buffer | null>;
  close(): Promise<void>;
}

export function sha256Hex(bytes: Uint8Array): string {
  return createHash("sha256").update(bytes).digest("hex");
}

export async function startObjectStorage(): Promise<ObjectStorage> {
  const ca = makeTestCa([BUCKET_HOST, "IP:127.0.0.1"]);
  const directory = mkdtempSync(join(tmpdir(), "mzx-object-storage-"));
  const s3rver = new S3rver({
    directory,
    silent: true,
    serviceEndpoint: STORAGE_DOMAIN,
    vhostBuckets: true,
    configureBuckets: [{ name: BUCKET, configs: [] }],
  });
  await s3rver.configureBuckets();
  const handle = s3rver.callback();
  const requests: RecordedStorageRequest[] = [];
  const server: Server = createServer({ key: ca.keyPem, cert: ca.certPem }, (request, response) => {
    requests.push({ method: request.method ?? "", path: request.url ?? "", headers: { ...request.headers } });
    handle(request, response);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const port = (server.address() as AddressInfo).port;

  const credentials = { accessKeyId: "S3RVER", secretAccessKey: "S3RVER" };
  // What the control plane signs with: the public bucket host.
  const signer = new S3Client({ region: "us-east-1", endpoint: `https://s3.${STORAGE_DOMAIN}`, credentials, forcePathStyle: false });
  // What the tests read and seed with: this server, trusting its CA.
  const local = new S3Client({
    region: "us-east-1",
    endpoint: `https://127.0.0.1:${port}`,
    credentials,
    forcePathStyle: true,
    requestHandler: new NodeHttpHandler({ httpsAgent: new Agent({ ca: ca.caPem }) }),
  });

  return {
    port,
    ca,
    requests,
    async presignPut(key, contentType) {
      const url = await getSignedUrl(signer, new PutObjectCommand({ Bucket: BUCKET, Key: key, ContentType: contentType }), {
        expiresIn: 600,
        signableHeaders: new Set(["content-type"]),
      });
      return { url, headers: { "Content-Type": contentType } };
    },
    presignGet(key) {
      return getSignedUrl(signer, new GetObjectCommand({ Bucket: BUCKET, Key: key }), { expiresIn: 600 });
    },
    async putObject(key, body, contentType) {
      await local.send(new PutObjectCommand({ Bucket: BUCKET, Key: key, Body: body, ContentType: contentType }));
    },
    async readObject(key) {
      try {
        const answer = await local.send(new GetObjectCommand({ Bucket: BUCKET, Key: key }));
        return Buffer.from(await answer.Body!.transformToByteArray());
      } catch (failure) {
        if ((failure as { name?: string }).name === "NoSuchKey") return null;
        throw failure;
      }
    },
    async close() {
      local.destroy();
      signer.destroy();
      await new Promise<void>((resolve) => server.close(() => resolve()));
      rmSync(directory, { recursive: true, force: true });
      ca.remove();
    },
  };
}
