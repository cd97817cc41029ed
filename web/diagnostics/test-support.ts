import { createDiagnosticsClient, type DiagnosticsClientOptions } from "./diagnostics-client.ts";
import { createDiagnosticsStorage } from "./diagnostics-storage.ts";
import { createMemoryDelivery } from "./memory-delivery.ts";

/** A client over an in-memory delivery whose entries the test reads. */
export function testClient(overrides: Partial<DiagnosticsClientOptions> = {}) {
  const delivery = createMemoryDelivery();
  let counter = 0;
  const client = createDiagnosticsClient({
    app: "desktop",
    release: "1.2.3",
    environment: "development",
    storage: createDiagnosticsStorage({ getItem: () => null, setItem: () => {}, removeItem: () => {} }),
    transport: () => null,
    randomUUID: () => `00000000-0000-4000-8000-${String(++counter).padStart(12, "0")}`,
    delivery,
    ...overrides,
  });
  return { client, delivery, events: () => delivery.entries.map((entry) => entry.event) };
}
