// The import dialog's rows: local sessions matched to the project's linked repositories,
// grouped, searched and labelled.

/** One local Claude Code session as the shell lists it. */
export interface LocalSession {
  readonly id: string;
  readonly title: string;
  readonly cwd: string | null;
  readonly gitBranch: string | null;
  readonly repository: string | null;
  readonly claudeCodeVersion: string | null;
  readonly startedAt: string | null;
  readonly updatedAtMs: number;
  readonly sizeBytes: number;
}

/** A repository of the project as the GitHub context describes it. */
export interface ContextRepository {
  readonly fullName: string;
  readonly defaultBranch: string;
  readonly linkedToProject: boolean;
  readonly projectRepositoryLinkId: string;
}

export interface LinkedRepository {
  readonly linkId: string;
  readonly defaultBranch: string;
  readonly fullName: string;
}

export interface ImportRow {
  readonly session: LocalSession;
  readonly repository: LinkedRepository | null;
  readonly place: string;
  readonly blocked: string | null;
}

export type ImportPhase = "reading" | "uploading" | "starting";

export const PHASE_LABELS: Readonly<Record<ImportPhase, string>> = {
  reading: "Reading…",
  uploading: "Uploading…",
  starting: "Starting…",
};

export const UNKNOWN_FOLDER = "Unknown folder";

export function folderName(cwd: string | null): string {
  const segments = (cwd ?? "").split(/[/\\]/).filter((segment) => segment !== "");
  return segments.at(-1) ?? UNKNOWN_FOLDER;
}

export function matchRows(sessions: readonly LocalSession[], repositories: readonly ContextRepository[]): ImportRow[] {
  const linked = new Map<string, LinkedRepository>();
  for (const repository of repositories) {
    if (!repository.linkedToProject || repository.projectRepositoryLinkId === "") continue;
    linked.set(repository.fullName.toLowerCase(), {
      linkId: repository.projectRepositoryLinkId,
      defaultBranch: repository.defaultBranch,
      fullName: repository.fullName,
    });
  }
  return sessions.map((session) => {
    if (!session.repository) return { session, repository: null, place: folderName(session.cwd), blocked: null };
    const repository = linked.get(session.repository.toLowerCase());
    if (repository) return { session, repository, place: repository.fullName, blocked: null };
    return {
      session,
      repository: null,
      place: session.repository,
      blocked: `${session.repository} isn't linked to this project`,
    };
  });
}

export function searchWords(search: string): string[] {
  return search.toLowerCase().split(/\s+/).filter((word) => word !== "");
}

export function rowMatches(row: ImportRow, words: readonly string[]): boolean {
  if (words.length === 0) return true;
  const text = [row.session.title, row.place, row.session.gitBranch ?? "", row.session.cwd ?? ""].join(" ").toLowerCase();
  return words.every((word) => text.includes(word));
}

export interface RowGroup {
  readonly heading: string;
  readonly rows: readonly ImportRow[];
}

/** The three groups in their fixed order, empty ones left out. */
export function groupRows(rows: readonly ImportRow[]): RowGroup[] {
  const groups: RowGroup[] = [
    { heading: "In this project's repositories", rows: rows.filter((row) => row.repository !== null) },
    { heading: "Outside a GitHub repository", rows: rows.filter((row) => row.repository === null && row.blocked === null) },
    { heading: "In other repositories", rows: rows.filter((row) => row.blocked !== null) },
  ];
  return groups.filter((group) => group.rows.length > 0);
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export function compactAge(updatedAtMs: number, now: number): string {
  const age = Math.max(0, now - updatedAtMs);
  if (age < MINUTE) return "now";
  if (age < HOUR) return `${Math.floor(age / MINUTE)}m`;
  if (age < DAY) return `${Math.floor(age / HOUR)}h`;
  return `${Math.floor(age / DAY)}d`;
}

/** The branch a run continues from, or null when it starts from the default branch. */
export function startBranch(session: Pick<LocalSession, "gitBranch">, repository: LinkedRepository | null): string | null {
  if (!repository) return null;
  const branch = session.gitBranch?.trim() ?? "";
  if (branch === "" || branch === repository.defaultBranch) return null;
  return branch;
}

/** Only objects with a string id are sessions; anything else in the list is dropped. */
export function toLocalSessions(answer: unknown): LocalSession[] {
  if (!Array.isArray(answer)) return [];
  const text = (value: unknown) => (typeof value === "string" ? value : null);
  const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
  return answer
    .filter((item): item is Record<string, unknown> => typeof item === "object" && item !== null && typeof item.id === "string")
    .map((item) => ({
      id: item.id as string,
      title: text(item.title) ?? "",
      cwd: text(item.cwd),
      gitBranch: text(item.gitBranch),
      repository: text(item.repository),
      claudeCodeVersion: text(item.claudeCodeVersion),
      startedAt: text(item.startedAt),
      updatedAtMs: count(item.updatedAtMs),
      sizeBytes: count(item.sizeBytes),
    }));
}
