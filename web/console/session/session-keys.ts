/** The part of a per-thread storage key that names the thread; the run's own thread is "primary". */
export function threadKeyPart(threadId: string): string {
  return threadId.trim() === "" ? "primary" : threadId;
}
