import { Component, type ErrorInfo, type ReactNode } from "react";

import { bootFailureText, setBootState } from "./boot-state.ts";

interface BootBoundaryState {
  error: unknown;
  failed: boolean;
}

/** The top error boundary: after a render error it shows only the failure text, for good. */
export class BootBoundary extends Component<{ children?: ReactNode }, BootBoundaryState> {
  override state: BootBoundaryState = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): BootBoundaryState {
    return { error: error ?? new Error("unknown error"), failed: true };
  }

  override componentDidCatch(_error: unknown, _info: ErrorInfo): void {
    setBootState("error");
  }

  override render(): ReactNode {
    if (this.state.failed) return bootFailureText(this.state.error);
    return this.props.children;
  }
}
