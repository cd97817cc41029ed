import { clsx } from "clsx";
import { twMerge } from "tailwind-merge";
import { describe, expect, it } from "vitest";

import { cn } from "./cn";

// A small deterministic generator, so a failure names a reproducible list.
function generator(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const bases = [
  "p-4", "px-2", "py-1", "pt-3", "pl-0.5", "p-[3px]", "m-2", "-mx-1", "mt-auto", "gap-2", "gap-x-4",
  "text-sm", "text-lg", "text-muted-foreground", "text-primary", "text-[13px]", "text-[color:var(--x)]",
  "bg-primary", "bg-muted", "bg-[#fff]", "bg-linear-to-r", "bg-none", "font-medium", "font-mono",
  "rounded", "rounded-md", "rounded-t-lg", "rounded-full", "border", "border-2", "border-input", "border-t",
  "ring", "ring-2", "ring-ring", "shadow", "shadow-xs", "shadow-[0_0_0_1px_red]", "w-4", "h-9", "size-4",
  "min-w-0", "inline-flex", "flex", "hidden", "grid", "items-center", "justify-between", "opacity-50",
  "[mask-type:alpha]", "[mask-type:luminance]", "outline-none", "outline-hidden", "transition", "transition-colors",
  "duration-200", "leading-none", "leading-6", "tracking-tight", "truncate", "overflow-hidden", "overflow-x-auto",
  "inset-0", "inset-x-2", "top-1", "z-10", "translate-y-px", "scale-97", "cursor-pointer", "select-none",
  "my-class", "group", "peer", "data-slot", "mzx-card",
];
const modifiers = ["", "", "", "hover:", "dark:", "focus-visible:", "data-[state=open]:", "md:hover:", "hover:md:", "aria-invalid:"];

function randomList(next: () => number): string[] {
  const count = 1 + Math.floor(next() * 9);
  const classes: string[] = [];
  for (let i = 0; i < count; i++) {
    const important = next() < 0.05 ? "!" : "";
    const base = bases[Math.floor(next() * bases.length)];
    const modifier = modifiers[Math.floor(next() * modifiers.length)];
    classes.push(modifier + important + base);
  }
  return classes;
}

describe("cn", () => {
  it("agrees with tailwind-merge on generated class lists, across repeated calls", () => {
    const next = generator(20261215);
    const lists = Array.from({ length: 4000 }, () => randomList(next));
    // Each list three times: first sighting, cache admission, cache hit.
    for (let round = 0; round < 3; round++) {
      for (const list of lists) {
        const split = Math.floor(list.length / 2);
        const args = [list.slice(0, split).join(" "), ...list.slice(split)];
        expect(cn(...args), args.join(" | ")).toBe(twMerge(clsx(args)));
      }
    }
  });

  it.each([
    { inputs: ["px-2", "py-1", "p-4"], expected: "p-4" },
    { inputs: ["p-4", "px-2"], expected: "p-4 px-2" },
    { inputs: ["hover:bg-muted", "bg-primary"], expected: "hover:bg-muted bg-primary" },
    { inputs: ["keep-me px-2", "px-4"], expected: "keep-me px-4" },
    { inputs: ["text-sm text-muted-foreground", "text-lg"], expected: "text-muted-foreground text-lg" },
    { inputs: ["!p-2", "p-4"], expected: "!p-2 p-4" },
  ])("merges $inputs into $expected", ({ inputs, expected }) => {
    expect(cn(...inputs)).toBe(expected);
  });

  it("flattens nested arrays, objects and numbers and skips falsy inputs", () => {
    expect(cn("a", ["b", ["c", 0, false]], { d: true, e: false, f: 1 }, null, undefined, "", 7)).toBe("a b c d f 7");
    expect(cn()).toBe("");
    expect(cn(false, null)).toBe("");
  });

  it("remembers a first argument without mixing up its combinations", () => {
    for (let i = 0; i < 40; i++) {
      expect(cn("px-2 text-sm", i % 2 ? "px-4" : "py-1", `w-${i}`)).toBe(
        i % 2 ? `text-sm px-4 w-${i}` : `px-2 text-sm py-1 w-${i}`,
      );
    }
  });
});
