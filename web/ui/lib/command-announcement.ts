export const announceDelayMs = 500;
export const rootPageTitle = "All commands";

/** What the command menu's status line says for a search. */
export function commandAnnouncement(search: string, resultCount: number, pageTitle: string | undefined): string {
  if (search === "") return pageTitle ?? rootPageTitle;
  if (resultCount === 0) return "No results";
  return resultCount === 1 ? "1 result" : `${resultCount} results`;
}
