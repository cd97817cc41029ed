// Which AI accounts the launch page offers, and how the account list groups them.
import { HARNESS_ACCOUNTS, ProviderLabels, type AiAccount, type ProjectAiPolicy } from "../session/provider-labels.ts";
import { harnessLabel } from "../composer/harness-labels.ts";
import type { LaunchAccount } from "./launch-rules.ts";

export interface AccountSources {
  /** The user's accounts and, when they could be listed, the organisation's. */
  readonly visible: readonly AiAccount[];
  readonly canListOrgConnections: boolean;
  /** The accounts attached to the project. */
  readonly project: readonly AiAccount[];
  readonly policy: ProjectAiPolicy;
  readonly personalDefaults: readonly AiAccount[];
}

const usable = (account: AiAccount) => account.state === "active" || account.state === "expiring";

/** The project's accounts plus, unless the policy forbids it, the user's own; each once, only usable ones. */
export function offeredAccounts(sources: AccountSources): AiAccount[] {
  const own = sources.policy.allowPersonal ? sources.visible.filter((account) => account.ownerScope === "user") : [];
  const seen = new Set<string>();
  return [...sources.project, ...own].filter((account) => {
    if (seen.has(account.id) || !usable(account)) return false;
    seen.add(account.id);
    return true;
  });
}

export function toLaunchAccount(account: AiAccount): LaunchAccount {
  return {
    id: account.id,
    name: account.name,
    ownerScope: account.ownerScope === "organization" ? "organization" : "user",
    harnesses: [...Object.keys(HARNESS_ACCOUNTS), "acp"].filter((harness) => ProviderLabels.canUse(harness, account)),
  };
}

export interface AccountSections {
  readonly mine: readonly AiAccount[];
  readonly organisation: readonly AiAccount[];
  /** Usable accounts the user can see that the project does not offer. */
  readonly notAdded: readonly AiAccount[];
}

export function accountSections(harness: string, sources: AccountSources): AccountSections {
  const fits = (account: AiAccount) => ProviderLabels.canUse(harness, account);
  const offered = offeredAccounts(sources).filter(fits);
  const offeredIds = new Set(offered.map((account) => account.id));
  return {
    mine: offered.filter((account) => account.ownerScope === "user"),
    organisation: offered.filter((account) => account.ownerScope === "organization"),
    notAdded: sources.visible.filter((account) => fits(account) && usable(account) && !offeredIds.has(account.id)),
  };
}

export interface AccountChoices {
  readonly choice: string;
  readonly resolved: string;
  readonly effectiveDefault: string;
  /** Whether the page offers any account at all. */
  readonly anyAccount: boolean;
  readonly sections: AccountSections;
}

export interface AccountListTexts {
  /** What the "AI account" entry shows. */
  readonly label: string;
  /** The "Project default" row's second line. */
  readonly defaultHint: string;
  readonly groups: readonly { readonly heading: string; readonly rows: readonly AiAccount[] }[];
}

/** The texts and groups of the account list, shared by the settings submenu and the model picker's accounts view. */
export function accountListTexts(harness: string, state: AccountChoices): AccountListTexts {
  const { sections } = state;
  const all = [...sections.mine, ...sections.organisation];
  const nameOf = (id: string) => all.find((entry) => entry.id === id)?.name ?? "";
  const label = nameOf(state.choice) || nameOf(state.resolved) || (state.effectiveDefault !== "" ? "Project default" : "Account required");
  const defaultHint =
    state.effectiveDefault !== ""
      ? nameOf(state.effectiveDefault)
      : state.anyAccount
        ? all.length > 0
          ? "Pick an account, or set your default in project settings."
          : `No AI account here can run ${harnessLabel(harness)}.`
        : "No AI account is available yet.";
  const groups = [
    { heading: "My accounts", rows: sections.mine },
    { heading: "Organization accounts", rows: sections.organisation },
  ].filter((group) => group.rows.length > 0);
  return { label, defaultHint, groups };
}
