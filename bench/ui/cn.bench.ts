import { clsx } from "clsx";
import { twMerge } from "tailwind-merge";
import { bench, describe } from "vitest";

import { cn } from "../../web/ui/lib/cn";

// Component-shaped calls: a fixed variant string, a few conditional classes and a caller's class.
const base = "inline-flex items-center justify-center gap-2 rounded-md text-sm font-medium transition-colors";
const variants = ["bg-primary text-primary-foreground", "border border-input bg-background", "bg-secondary", "hover:bg-accent"];
const sizes = ["h-9 px-4 py-2", "h-8 px-3", "h-10 px-6", "size-9"];
const callers = [undefined, "px-8", "w-full", "text-lg", "rounded-full"];
const calls: [string, string, string, string | undefined][] = [];
for (const variant of variants) for (const size of sizes) for (const caller of callers) calls.push([base, variant, size, caller]);

describe("merging component class lists (baseline: tailwind-merge over clsx)", () => {
  bench("tailwind-merge", () => {
    for (const call of calls) twMerge(clsx(call));
  });
  bench("cn", () => {
    for (const call of calls) cn(...call);
  });
});
