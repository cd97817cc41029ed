export type SequenceObservation =
  | { readonly kind: "none" }
  | { readonly kind: "duplicate" }
  | { readonly kind: "gap"; readonly lastSeq: number; readonly seq: number }
  | { readonly kind: "next"; readonly seq: number };

/** Follows the sequence numbers of one channel: repeats are dropped, a hole is reported. */
export class ReplaySequenceTracker {
  #lastSeq = 0;

  get lastSeq(): number {
    return this.#lastSeq;
  }

  observe(seq: number | undefined): SequenceObservation {
    if (seq === undefined) return { kind: "none" };
    if (seq <= this.#lastSeq) return { kind: "duplicate" };
    // Before the first frame any number may start the run (a resume starts mid-stream).
    if (this.#lastSeq > 0 && seq !== this.#lastSeq + 1) return { kind: "gap", lastSeq: this.#lastSeq, seq };
    this.#lastSeq = seq;
    return { kind: "next", seq };
  }

  resync(seq: number | undefined): void {
    if (seq !== undefined && seq >= 0) this.#lastSeq = seq;
  }

  reset(): void {
    this.#lastSeq = 0;
  }
}
