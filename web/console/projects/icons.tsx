// The sidebar's small line icons; decorative, so hidden from assistive technology.
import type { ComponentProps, ReactNode } from "react";

function Line({ children, ...props }: ComponentProps<"svg"> & { children: ReactNode }) {
  return (
    <svg viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" {...props}>
      {children}
    </svg>
  );
}

const paths = {
  pin: <path d="M9 4h6l-1 6 4 4H6l4-4-1-6zM12 14v6" />,
  folder: <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />,
  archive: <path d="M3 5h18v4H3zM5 9v10h14V9M10 13h4" />,
  plus: <path d="M12 5v14M5 12h14" />,
  upload: <path d="M12 16V4M7 9l5-5 5 5M5 20h14" />,
  panel: <path d="M4 4h16v16H4zM9 4v16" />,
  back: <path d="m15 6-6 6 6 6" />,
  forward: <path d="m9 6 6 6-6 6" />,
  more: <path d="M6 12h.01M12 12h.01M18 12h.01" />,
  filter: <path d="M4 6h16M7 12h10M10 18h4" />,
  chevron: <path d="m6 9 6 6 6-6" />,
  check: <path d="m5 12.5 4.5 4.5L19 7.5" />,
  dot: <circle cx="12" cy="12" r="4" />,
  waiting: <path d="M12 8v4M12 16h.01M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18z" />,
  still: <circle cx="12" cy="12" r="8" />,
  failed: <path d="M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM9 9l6 6M15 9l-6 6" />,
  stopped: <path d="M7 7h10v10H7z" />,
  paused: <path d="M9 6v12M15 6v12" />,
  done: <path d="M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM8 12l3 3 5-6" />,
  pullRequest: <path d="M6 3v12M6 15a3 3 0 1 0 0 6 3 3 0 0 0 0-6zM18 9a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM18 9v6a3 3 0 0 1-3 3h-3" />,
  mark: <path d="M4 12 12 4l8 8-8 8z" />,
} as const;

export type SidebarIconName = keyof typeof paths;

export function SidebarIcon({ name, ...props }: ComponentProps<"svg"> & { name: SidebarIconName }) {
  return <Line {...props}>{paths[name]}</Line>;
}
