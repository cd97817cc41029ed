const FALLBACK = "Something went wrong.";

/** The sentence a failure shows: its message, else the failure itself as text, else a fallback. */
export function errorText(failure: unknown): string {
  if (failure instanceof Error && failure.message.trim() !== "") return failure.message;
  if (typeof failure === "string" && failure.trim() !== "") return failure;
  return FALLBACK;
}
