// A test-only page: the page's diagnostics wiring over a client whose captured events the
// end-to-end tests can read, and functions of every kind that throw from this built bundle.
import { ConsoleLogForwarder } from "../../../web/frame/console-log-forwarder.ts";
import { createDiagnosticsClient } from "../../../web/diagnostics/diagnostics-client.ts";
import { createDiagnosticsStorage } from "../../../web/diagnostics/diagnostics-storage.ts";
import { createMemoryDelivery } from "../../../web/diagnostics/memory-delivery.ts";
import { installDiagnosticsHooks } from "../../../web/updates/telemetry-bridge.ts";

const delivery = createMemoryDelivery();
const client = createDiagnosticsClient({
  app: "desktop",
  release: "probe",
  environment: "development",
  storage: createDiagnosticsStorage(),
  transport: () => null,
  delivery,
});
void installDiagnosticsHooks(client);
ConsoleLogForwarder.install();

function namedThrower(): never {
  throw new TypeError("named function failed");
}

const anonymousThrower = [() => namedThrower()][0]!;

class RunStore {
  refresh(): never {
    throw new RangeError("method failed");
  }
}

async function asyncThrower(): Promise<never> {
  await Promise.resolve();
  return new RunStore().refresh();
}

function causeChain(): never {
  try {
    namedThrower();
  } catch (cause) {
    throw new Error("outer failure", { cause });
  }
}

function capture(thrower: () => unknown): Promise<string> {
  return Promise.resolve()
    .then(thrower)
    .then(
      () => "no error",
      (error: unknown) => client.captureError(error),
    );
}

const throwers: Record<string, () => unknown> = {
  named: () => namedThrower(),
  anonymous: () => anonymousThrower(),
  method: () => new RunStore().refresh(),
  async: () => asyncThrower(),
  cause: () => causeChain(),
};

Object.assign(window, {
  __diagnosticsProbe: {
    capture: async (name: string) => {
      await capture(throwers[name]!);
      return delivery.entries.at(-1)?.event ?? null;
    },
    breadcrumbs: () => client.breadcrumbs(),
    logLines: () => client.logLines(),
  },
});
document.documentElement.dataset.probe = "ready";
