// The launch context panel's wording.

export function repositoriesText(repositories: readonly string[]): string {
  if (repositories.length === 0) return "None linked";
  if (repositories.length === 1) return repositories[0]!;
  return `${repositories.length} linked`;
}

export function sandboxesText(running: number): string {
  return running > 0 ? `${running} running` : "A new one is created";
}
