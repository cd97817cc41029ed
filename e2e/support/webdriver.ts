// A small W3C WebDriver client over fetch, enough to drive the shell through WebKitWebDriver.

export interface WindowRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export class WebDriverError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(`${code}: ${message}`);
  }
}

async function request<T>(base: string, method: string, path: string, body?: unknown): Promise<T> {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = (await response.json()) as { value: unknown };
  if (!response.ok) {
    const error = reply.value as { error?: string; message?: string };
    throw new WebDriverError(error.error ?? String(response.status), error.message ?? "");
  }
  return reply.value as T;
}

export class WebDriverSession {
  private constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  static async create(driverUrl: string, capabilities: Record<string, unknown>) {
    const value = await request<{ sessionId: string }>(driverUrl, "POST", "/session", {
      capabilities: { alwaysMatch: capabilities },
    });
    return new WebDriverSession(driverUrl, value.sessionId);
  }

  /** A session another process created and left open. */
  static attach(driverUrl: string, sessionId: string): WebDriverSession {
    return new WebDriverSession(driverUrl, sessionId);
  }

  private call<T>(method: string, path: string, body?: unknown): Promise<T> {
    return request<T>(this.base, method, `/session/${this.id}${path}`, body);
  }

  /** Runs `script` as a function body in the page; `arguments` holds `args`. */
  execute<T = unknown>(script: string, args: unknown[] = []): Promise<T> {
    return this.call<T>("POST", "/execute/sync", { script, args });
  }

  /** Like `execute`, for a script that ends by calling `arguments[arguments.length - 1]`. */
  executeAsync<T = unknown>(script: string, args: unknown[] = []): Promise<T> {
    return this.call<T>("POST", "/execute/async", { script, args });
  }

  /** Awaits a promise made by `expression`, returning {ok} or {err} instead of throwing. */
  async evaluate<T = unknown>(expression: string): Promise<{ ok?: T; err?: unknown }> {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => (${expression}))
         .then((ok) => done({ ok: ok === undefined ? null : ok }), (err) => done({ err: String(err) }));`,
    );
  }

  /** A trusted mouse click at the centre of the first element `selector` finds, as a user's. */
  async click(selector: string): Promise<void> {
    const [x, y] = await this.execute<[number, number]>(
      "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]",
      [selector],
    );
    const pointer = { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" } };
    const steps = [{ type: "pointerMove", x, y, origin: "viewport" }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }];
    await this.call("POST", "/actions", { actions: [{ ...pointer, actions: steps }] });
    await this.call("DELETE", "/actions");
  }

  /** A trusted click at a point of the viewport, moving onto it first as a hand does. */
  async clickAt(x: number, y: number): Promise<void> {
    const pointer = { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" } };
    const steps = [
      { type: "pointerMove", x: Math.max(0, Math.round(x) - 5), y: Math.round(y), origin: "viewport" },
      { type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport", duration: 50 },
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ];
    await this.call("POST", "/actions", { actions: [{ ...pointer, actions: steps }] });
    await this.call("DELETE", "/actions");
  }

  /** The text of the page's open script dialog (alert, confirm, prompt), or null with none. */
  async dialogText(): Promise<string | null> {
    try {
      return await this.call<string>("GET", "/alert/text");
    } catch (error) {
      if (error instanceof WebDriverError && error.code === "no such alert") return null;
      throw error;
    }
  }

  navigate(url: string): Promise<null> {
    return this.call("POST", "/url", { url });
  }

  url(): Promise<string> {
    return this.call("GET", "/url");
  }

  title(): Promise<string> {
    return this.call("GET", "/title");
  }

  /** The page as shown now, as PNG bytes. */
  async screenshot(): Promise<Buffer> {
    return Buffer.from(await this.call<string>("GET", "/screenshot"), "base64");
  }

  windowRect(): Promise<WindowRect> {
    return this.call("GET", "/window/rect");
  }

  setWindowRect(rect: Partial<WindowRect>): Promise<WindowRect> {
    return this.call("POST", "/window/rect", rect);
  }

  setTimeouts(timeouts: { script?: number; pageLoad?: number; implicit?: number }): Promise<null> {
    return this.call("POST", "/timeouts", timeouts);
  }

  delete(): Promise<null> {
    return request(this.base, "DELETE", `/session/${this.id}`);
  }
}
