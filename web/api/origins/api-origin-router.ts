import { KNOWN_REGIONS } from "./api-environment.ts";

export interface ApiOriginRouterOptions {
  readonly primaryOrigin: string;
  readonly regionalOrigins: Readonly<Record<string, string>>;
  /** Lets plain http through for loopback and the given development hosts. */
  readonly allowInsecureLocalhost: boolean;
  readonly localDevHosts?: readonly string[];
}

const LOOPBACK_HOSTS = ["localhost", "127.0.0.1"];

/** The control plane's primary and regional API origins, validated once. */
export class ApiOriginRouter {
  readonly #primary: string;
  readonly #regional: Readonly<Record<string, string>>;

  constructor(options: ApiOriginRouterOptions) {
    const insecureHosts = options.allowInsecureLocalhost
      ? new Set([...LOOPBACK_HOSTS, ...(options.localDevHosts ?? [])])
      : new Set<string>();
    this.#primary = normalizeOrigin(options.primaryOrigin, insecureHosts);
    const regional: Record<string, string> = {};
    for (const [region, origin] of Object.entries(options.regionalOrigins)) {
      regional[region] = normalizeOrigin(origin, insecureHosts);
    }
    this.#regional = Object.freeze(regional);
  }

  primary(path = ""): string {
    return joinPath(this.#primary, path);
  }

  regional(region: string, path = ""): string {
    const origin = Object.hasOwn(this.#regional, region) ? this.#regional[region] : undefined;
    if (origin === undefined) {
      throw new Error(`Unknown Mirtolex region "${region}". Known regions: ${KNOWN_REGIONS.join(", ")}.`);
    }
    return joinPath(origin, path);
  }
}

function normalizeOrigin(text: string, insecureHosts: ReadonlySet<string>): string {
  const url = new URL(text);
  if (url.protocol !== "https:" && !insecureHosts.has(url.hostname)) {
    throw new Error("Mirtolex API origins must use HTTPS outside local development.");
  }
  if (url.pathname.endsWith("/")) url.pathname = url.pathname.slice(0, -1);
  const serialised = url.toString();
  return serialised.endsWith("/") ? serialised.slice(0, -1) : serialised;
}

function joinPath(origin: string, path: string): string {
  if (path === "") return origin;
  return path.startsWith("/") ? origin + path : `${origin}/${path}`;
}
