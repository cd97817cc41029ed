// The sidebar footer: who is signed in, links to the web console, and sign-out.
import { useApp } from "../../auth/AppProvider.tsx";
import { webConsoleUrl } from "../../api/origins/environment.ts";
import type { OrganizationModel, UserModel } from "../../api/models/page-records.ts";
import { RolePermissions } from "../../api/models/role-permissions.ts";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuSeparator, DropdownMenuTrigger } from "../../ui/index.ts";
import { accountDisplay, type AccountDisplay } from "./account-display.ts";
import { useSidebarServices } from "./sidebar-services.tsx";

export interface AccountMenuProps {
  readonly user: UserModel | null;
  readonly organization: OrganizationModel | null;
}

function Identity({ display }: { display: AccountDisplay }) {
  return (
    <span className="flex min-w-0 items-center gap-2">
      <span aria-hidden="true" className="inline-flex size-8 shrink-0 items-center justify-center rounded-full bg-muted text-xs font-medium">
        {display.initials}
      </span>
      <span className="flex min-w-0 flex-col text-left">
        <span className="truncate text-sm font-medium">{display.primary}</span>
        <span className="truncate text-xs text-muted-foreground">{display.secondary}</span>
      </span>
    </span>
  );
}

const BROWSER_SUFFIX = " (opens in your browser)";

export function AccountMenu({ user, organization }: AccountMenuProps) {
  const { endSession } = useApp();
  const { openExternalUrl, documentationUrl } = useSidebarServices();
  const display = accountDisplay(user);
  const role = organization?.role ?? "unspecified";
  const billing = role !== "unspecified" && RolePermissions.holds(role, "read:billing");
  const open = (url: string) => void openExternalUrl(url).catch(() => {});
  const links = [
    ...(billing ? [{ label: "Billing", url: webConsoleUrl("/dashboard/billing") }] : []),
    { label: "Settings", url: webConsoleUrl("/dashboard/settings") },
    { label: "Docs", url: documentationUrl },
  ];
  return (
    <DropdownMenu>
      <DropdownMenuTrigger data-account-menu="" className="flex w-full min-w-0 items-center rounded-md p-1.5 outline-none hover:bg-accent focus-visible:ring-2 focus-visible:ring-focus-ring">
        <Identity display={display} />
      </DropdownMenuTrigger>
      <DropdownMenuContent side="top" className="w-(--anchor-width) min-w-56">
        <div className="p-1.5">
          <Identity display={display} />
        </div>
        <DropdownMenuSeparator />
        {links.map((link) => (
          <DropdownMenuItem key={link.label} data-diagnostics-name={`Account menu: ${link.label.toLowerCase()}`} onClick={() => open(link.url)}>
            {link.label}
            <span className="sr-only">{BROWSER_SUFFIX}</span>
          </DropdownMenuItem>
        ))}
        <DropdownMenuSeparator />
        <DropdownMenuItem data-diagnostics-name="Account menu: report a problem" onClick={() => window.dispatchEvent(new CustomEvent("mzx:report-problem"))}>
          Report a problem
        </DropdownMenuItem>
        <DropdownMenuItem data-diagnostics-name="Account menu: keyboard shortcuts" onClick={() => window.dispatchEvent(new CustomEvent("mzx:keyboard-shortcuts"))}>
          Keyboard shortcuts
        </DropdownMenuItem>
        <DropdownMenuSeparator />
        <DropdownMenuItem data-diagnostics-name="Account menu: sign out" onClick={() => void endSession()}>
          Sign out
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
