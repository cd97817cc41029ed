// The search palette's matching: projects by name, sessions by title, ranked by how the title
// begins and then by recency.
import type { ProjectModel } from "../../api/models/page-records.ts";
import type { SessionRow } from "./session-row.ts";

export const RECENT_LIMIT = 8;
export const SESSION_LIMIT = 50;

export function searchTokens(query: string): string[] {
  const trimmed = query.trim().toLowerCase();
  return trimmed === "" ? [] : trimmed.split(/\s+/);
}

export function matchingProjects<P extends Pick<ProjectModel, "name">>(projects: readonly P[], tokens: readonly string[]): P[] {
  if (tokens.length === 0) return [...projects];
  return projects.filter((project) => {
    const name = project.name.toLowerCase();
    return tokens.every((token) => name.includes(token));
  });
}

export interface SessionHit {
  readonly row: SessionRow;
  readonly score: number;
}

/** 2 when the title starts with the tokens joined by single spaces, plus 1 when it contains them. */
export function titleScore(lowerTitle: string, tokens: readonly string[]): number {
  const phrase = tokens.join(" ");
  return (lowerTitle.startsWith(phrase) ? 2 : 0) + (lowerTitle.includes(phrase) ? 1 : 0);
}

/** The palette's session rows: the most recent without a query, else the best matches. */
export function rankSessions(rows: readonly SessionRow[], tokens: readonly string[]): SessionHit[] {
  if (tokens.length === 0) {
    return [...rows]
      .sort((a, b) => b.updatedAt - a.updatedAt)
      .slice(0, RECENT_LIMIT)
      .map((row) => ({ row, score: 0 }));
  }
  const hits: SessionHit[] = [];
  for (const row of rows) {
    const title = row.title.toLowerCase();
    if (!tokens.every((token) => title.includes(token))) continue;
    hits.push({ row, score: titleScore(title, tokens) });
  }
  return hits.sort((a, b) => b.score - a.score || b.row.updatedAt - a.row.updatedAt).slice(0, SESSION_LIMIT);
}
