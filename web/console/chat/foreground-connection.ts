/** What a foreground connection needs of its client. */
export interface ForegroundClient {
  start(): void;
  setOnline(online: boolean): void;
  reconnectNow(): void;
  dispose(): void;
}

/** Keeps at most one live client: made when the thread comes to the foreground, disposed when it leaves. */
export class ForegroundConnection<C extends ForegroundClient> {
  #client: C | null = null;
  #online = true;

  constructor(private readonly createClient: () => C) {}

  get connection(): C | null {
    return this.#client;
  }

  setForeground(foreground: boolean): void {
    if (foreground) {
      if (this.#client) return;
      const client = this.createClient();
      this.#client = client;
      client.setOnline(this.#online);
      client.start();
      return;
    }
    const client = this.#client;
    this.#client = null;
    client?.dispose();
  }

  setOnline(online: boolean): void {
    this.#online = online;
    this.#client?.setOnline(online);
  }

  reconnectNow(): void {
    this.#client?.reconnectNow();
  }

  dispose(): void {
    this.setForeground(false);
  }
}
