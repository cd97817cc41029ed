// captureError with a full breadcrumb ring against a structuredClone of the event it builds,
// the cheapest way to copy the same data.
import { bench, describe } from "vitest";

import { createDiagnosticsClient } from "../../web/diagnostics/diagnostics-client.ts";
import type { ErrorEvent } from "../../web/diagnostics/diagnostics-types.ts";
import { createDiagnosticsStorage } from "../../web/diagnostics/diagnostics-storage.ts";
import { createMemoryDelivery } from "../../web/diagnostics/memory-delivery.ts";

let captured: ErrorEvent | null = null;
let clock = 0;
const client = createDiagnosticsClient({
  app: "desktop",
  release: "1.0.0",
  environment: "production",
  storage: createDiagnosticsStorage({ getItem: () => null, setItem: () => {}, removeItem: () => {} }),
  transport: () => null,
  // Capture alone: the persisted queue has a benchmark of its own.
  delivery: createMemoryDelivery(),
  // Each capture lands a minute after the last, so the rate limit never refuses one.
  now: () => (clock += 61_000),
  beforeSend: (event) => {
    captured = event;
    return event;
  },
});
for (let i = 0; i < 200; i++) {
  client.addBreadcrumb({ category: "api", message: `RunService/GetRun ${i}`, data: { method: "RunService/GetRun", code: "ok", duration_ms: "12" } });
}

function failingCall(): Error {
  try {
    JSON.parse("{ not json");
  } catch (cause) {
    return new Error("The run could not be loaded for project p-1234 at https://api.example.com/v1?x=1", { cause });
  }
  return new Error("unreachable");
}

const error = failingCall();
client.captureError(error);
const event = captured!;

describe("one captured error with 100 breadcrumbs attached", () => {
  bench("captureError", () => void client.captureError(error), { time: 500 });
  bench("baseline: structuredClone of the event", () => void structuredClone(event), { time: 500 });
});
