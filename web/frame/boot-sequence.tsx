// The order in which the page starts inside window "main".

import { type ComponentType, StrictMode } from "react";
import { createRoot, type RootOptions } from "react-dom/client";

import { BootBoundary } from "./BootBoundary.tsx";
import { bootFailureText, markVibrancy, setBootState } from "./boot-state.ts";
import { BootReadyMarker } from "./BootReadyMarker.tsx";
import { ConsoleLogForwarder } from "./console-log-forwarder.ts";
import { platformName } from "./shell-bridge.ts";
import { installDiagnosticsHooks, RootErrorHandlers } from "../updates/telemetry-bridge.ts";

export interface BootEnvironment {
  loadApplication: () => Promise<ComponentType>;
  platformName: () => string;
  installDiagnostics: () => void;
  installConsoleForwarder: () => void;
  rootOptions?: RootOptions;
}

async function loadApplication(): Promise<ComponentType> {
  const [application] = await Promise.all([import("./App.tsx"), import("../styles.css")]);
  return application.App;
}

export function defaultBootEnvironment(): BootEnvironment {
  return {
    loadApplication,
    platformName,
    installDiagnostics: () => void installDiagnosticsHooks(),
    installConsoleForwarder: () => ConsoleLogForwarder.install(),
    rootOptions: RootErrorHandlers,
  };
}

async function startApplication(environment: BootEnvironment): Promise<void> {
  try {
    const App = await environment.loadApplication();
    // Unguarded on purpose: outside the desktop shell this throws and the start fails.
    markVibrancy(environment.platformName());
    const container = document.getElementById("root");
    if (!container) throw new Error("Missing #root container");
    createRoot(container, environment.rootOptions).render(
      <StrictMode>
        <BootBoundary>
          <BootReadyMarker />
          <App />
        </BootBoundary>
      </StrictMode>,
    );
  } catch (error) {
    setBootState("error");
    const container = document.getElementById("root");
    if (container) container.textContent = bootFailureText(error);
    throw error;
  }
}

/**
 * Runs the synchronous steps, then starts the application. The returned promise rejects when
 * the start fails.
 */
export function startBoot(environment: BootEnvironment): Promise<void> {
  environment.installDiagnostics();
  environment.installConsoleForwarder();
  setBootState("loading");
  return startApplication(environment);
}

/** The page's boot, run when the entry module is evaluated. */
export function BootSequence(): void {
  // A failed start stays an unhandled rejection, so the page's rejection capture records it.
  void startBoot(defaultBootEnvironment());
}
