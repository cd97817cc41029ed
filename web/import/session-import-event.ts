export const IMPORT_SESSION_EVENT = "mzx:import-session";

/** Asks for the import dialog the same way the menu item does. */
export function requestSessionImport(): void {
  window.dispatchEvent(new Event(IMPORT_SESSION_EVENT));
}
