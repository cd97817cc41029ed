// What the account menu shows of the signed-in user, and a project's avatar.
import type { ProjectModel } from "../../api/models/page-records.ts";

export interface AccountUser {
  readonly firstName?: string;
  readonly lastName?: string;
  readonly email?: string;
}

export interface AccountDisplay {
  readonly primary: string;
  readonly secondary: string;
  readonly initials: string;
}

const NO_USER: AccountDisplay = Object.freeze({
  primary: "Account",
  secondary: "Account details unavailable",
  initials: "?",
});

export function initialsOf(text: string): string {
  const words = text.trim().split(/\s+/).filter((word) => word !== "");
  if (words.length === 0) return "?";
  if (words.length === 1) return Array.from(words[0]!).slice(0, 2).join("").toUpperCase();
  return (Array.from(words[0]!)[0]! + Array.from(words[words.length - 1]!)[0]!).toUpperCase();
}

export function accountDisplay(user: AccountUser | null | undefined): AccountDisplay {
  if (!user) return NO_USER;
  const name = [user.firstName?.trim() ?? "", user.lastName?.trim() ?? ""].filter((part) => part !== "").join(" ");
  const email = user.email?.trim() ?? "";
  const primary = name || email || "Signed-in user";
  let secondary: string;
  if (name !== "") secondary = email || "Signed in";
  else secondary = email !== "" ? "Signed in" : "Account details unavailable";
  return { primary, secondary, initials: initialsOf(primary) };
}

const graphemes = new Intl.Segmenter(undefined, { granularity: "grapheme" });

export interface ProjectAvatarFace {
  readonly kind: "icon" | "letter";
  readonly text: string;
}

export function projectAvatarFace(project: Pick<ProjectModel, "name" | "icon">): ProjectAvatarFace {
  const icon = project.icon?.trim() ?? "";
  if (icon !== "") return { kind: "icon", text: icon };
  const first = graphemes.segment(project.name.trim())[Symbol.iterator]().next();
  return { kind: "letter", text: first.done ? "?" : first.value.segment.toUpperCase() };
}
