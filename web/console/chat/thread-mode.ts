export type ThreadMode = "existing" | "new";

export type ThreadChoice = { readonly threadMode: "existing"; readonly threadId: string } | { readonly threadMode: "new" };

/** Attach to the given thread when there is one, else ask for a new thread. */
export function threadModeFor(threadId: string | null | undefined): ThreadChoice {
  const trimmed = (threadId ?? "").trim();
  return trimmed ? { threadMode: "existing", threadId: trimmed } : { threadMode: "new" };
}
