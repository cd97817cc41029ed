// What a click pressed: the interactive element and the control's diagnostics name.

const INTERACTIVE =
  'button, a[href], summary, select, input, textarea, label, [role="button"], [role="link"], [role="menuitem"], [role="tab"], [role="switch"], [role="checkbox"], [role="radio"], [role="option"]';

export interface ClickTarget {
  name: string | null;
  element: string;
  role: string | null;
  slot: string | null;
}

export function describeClick(target: EventTarget | null): ClickTarget | null {
  const clicked = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  if (!clicked) return null;
  const interactive = clicked.closest(INTERACTIVE);
  const named = (interactive ?? clicked).closest("[data-diagnostics-name]");
  const name = named?.getAttribute("data-diagnostics-name")?.trim() || null;
  const subject = interactive ?? (name ? named : null);
  if (!subject) return null;
  const slot = subject.closest("[data-slot]")?.getAttribute("data-slot") || null;
  return { name, element: subject.tagName.toLowerCase(), role: subject.getAttribute("role"), slot };
}

export function clickMessage(click: ClickTarget): string {
  if (click.name) return `Pressed ${click.name.slice(0, 100)}`;
  const role = click.role ? `[role=${click.role}]` : "";
  const slot = click.slot ? ` (${click.slot})` : "";
  return `Pressed ${click.element}${role}${slot}`;
}
