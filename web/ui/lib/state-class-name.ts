import { cn } from "./cn";

/** A primitive's class name: text, or a function of the part's state. */
export type StateClassName<State> = string | ((state: State) => string | undefined) | undefined;

/** Merges the kit's classes under a caller's class name of either form, the caller's last. */
export function withKitClasses<State>(kit: string, className: StateClassName<State>): string | ((state: State) => string) {
  return typeof className === "function" ? (state: State) => cn(kit, className(state)) : cn(kit, className);
}
