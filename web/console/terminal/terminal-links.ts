// What leaves the terminal: links the user clicks, and clipboard writes the sandbox asks for.

/** Only https links reach the shell's validated opener; anything else stays in the terminal. */
export function isHttpsLink(uri: string): boolean {
  try {
    return new URL(uri).protocol === "https:";
  } catch {
    return false;
  }
}

/** How long after the user pressed copy in a terminal its program may set the clipboard. */
export const COPY_PRESS_WINDOW_MS = 2_000;

/**
 * A program in the sandbox may set the clipboard (OSC 52) only in answer to the user pressing
 * copy in that terminal, once per press; on its own it could fill the clipboard with anything.
 */
export class CopyPressGate {
  #pressedAt: number | null = null;

  constructor(private readonly now: () => number = () => performance.now()) {}

  notePress(): void {
    this.#pressedAt = this.now();
  }

  /** Whether one clipboard write may go through now; it uses up the press. */
  take(): boolean {
    const pressedAt = this.#pressedAt;
    this.#pressedAt = null;
    return pressedAt !== null && this.now() - pressedAt <= COPY_PRESS_WINDOW_MS;
  }
}
