// Where page views go; the analytics wiring installs its reporter here.

export type PageViewReporter = (pattern: string) => void;

let reporter: PageViewReporter | null = null;

export function setPageViewReporter(next: PageViewReporter | null): void {
  reporter = next;
}

export function reportPageView(pattern: string): void {
  reporter?.(pattern);
}
